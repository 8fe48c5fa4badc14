#include "store/writer_lock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The pauses between two tries of another process's lock: short at first, for the usual
// commit of a few milliseconds, then 10 ms, so that a waiter among busy writers still gets
// its turn well inside the limit, at a hundred cheap tries a second.
constexpr auto kFirstPause = std::chrono::milliseconds(1);
constexpr auto kLongestPause = std::chrono::milliseconds(10);

std::atomic<DWORD> g_waitLimitMs{CCatalogueWriterLock::kDefaultWaitLimitMs};
std::atomic<DWORD> g_longestWaitMs{0};

// Keeps the longest wait of the process: the figure the stress runs print.
class WaitClock {
public:
    WaitClock() : m_start(Clock::now()) {}
    WaitClock(const WaitClock &) = delete;
    WaitClock &operator=(const WaitClock &) = delete;
    ~WaitClock()
    {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
        const DWORD ms = static_cast<DWORD>(std::min<long long>(waited, 0xFFFFFFFF));
        DWORD longest = g_longestWaitMs.load();
        while (ms > longest && !g_longestWaitMs.compare_exchange_weak(longest, ms)) {}
    }

private:
    Clock::time_point m_start;
};

// A gate rather than a mutex: the copy that holds it may be released on another thread
// than the one that opened it.
class WriterGate {
public:
    // false when another thread still held it at deadline.
    bool Enter(const kit::WString &path, Clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto owner = m_owners.find(path);
        if (owner != m_owners.end() && owner->second == std::this_thread::get_id()) AtlThrow(E_UNEXPECTED);
        if (!m_released.wait_until(lock, deadline, [&] { return m_owners.find(path) == m_owners.end(); }))
            return false;
        m_owners.emplace(path, std::this_thread::get_id());
        return true;
    }

    void Leave(const kit::WString &path) noexcept
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_owners.erase(path);
        }
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<kit::WString, std::thread::id> m_owners;
};

WriterGate &Gate()
{
    static WriterGate gate;
    return gate;
}

} // namespace

kit::WString CCatalogueWriterLock::LockFilePath(const kit::WString &cataloguePath)
{
    kit::WString path = cataloguePath;
    for (const char *p = ".lock"; *p; ++p) path += static_cast<WCHAR>(*p);
    return path;
}

void CCatalogueWriterLock::SetWaitLimitForTesting(DWORD milliseconds) noexcept { g_waitLimitMs.store(milliseconds); }

DWORD CCatalogueWriterLock::LongestWaitForTesting() noexcept { return g_longestWaitMs.load(); }

CCatalogueWriterLock::CCatalogueWriterLock(const kit::WString &cataloguePath) : m_path(cataloguePath)
{
    const WaitClock clock;
    kit::WString lockPath = LockFilePath(m_path);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(g_waitLimitMs.load());
    // Nothing after this may throw, or the gate would stay closed.
    m_gateEntered = Gate().Enter(m_path, deadline);
    if (!m_gateEntered) {
        m_status = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        return;
    }
    HANDLE handle = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_status = AtlHresultFromLastError();
        return;
    }
    m_lockFile = FileHandle(handle);
    // Polled: a blocking lock would wait without limit for a process that never lets go.
    for (auto pause = kFirstPause;; pause = std::min(pause * 2, kLongestPause)) {
        OVERLAPPED region{};
        if (LockFileEx(m_lockFile.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region)) {
            m_status = S_OK;
            return;
        }
        const DWORD error = GetLastError();
        const Clock::time_point now = Clock::now();
        if (error != ERROR_LOCK_VIOLATION || now >= deadline) {
            m_status = error == ERROR_LOCK_VIOLATION ? HRESULT_FROM_WIN32(ERROR_TIMEOUT) : HRESULT_FROM_WIN32(error);
            m_lockFile.Close();
            return;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    }
}

CCatalogueWriterLock::~CCatalogueWriterLock()
{
    if (SUCCEEDED(m_status)) {
        OVERLAPPED region{};
        UnlockFileEx(m_lockFile.Get(), 0, 1, 0, &region);
    }
    m_lockFile.Close();
    if (m_gateEntered) Gate().Leave(m_path);
}
