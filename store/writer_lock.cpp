#include "store/writer_lock.h"

#include "kit/path_suffix.h"
#include "store/change_stamp.h"
#include "store/file_rights.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<DWORD> g_waitLimitMs{CCatalogueWriterLock::kDefaultWaitLimitMs};
std::atomic<DWORD> g_longestWaitMs{0};

// Keeps the longest wait of the process: the figure the stress runs print.
class WaitClock {
public:
    WaitClock() noexcept : m_start(GetTickCount64()) {}
    WaitClock(const WaitClock &) = delete;
    WaitClock &operator=(const WaitClock &) = delete;
    ~WaitClock()
    {
        const DWORD waited = static_cast<DWORD>(std::min<ULONGLONG>(GetTickCount64() - m_start, 0xFFFFFFFF));
        DWORD longest = g_longestWaitMs.load();
        while (waited > longest && !g_longestWaitMs.compare_exchange_weak(longest, waited)) {}
    }

private:
    ULONGLONG m_start;
};

// The paths whose lock each thread of this process holds or waits for. Only the test of a
// thread waiting for itself needs it: the queue orders the threads as it orders processes.
// Each entry is the lock's own path, so that taking it out allocates nothing.
class LockHolders {
public:
    // Raises E_UNEXPECTED when this thread holds the path already.
    void Add(const kit::WString &path, std::thread::id thread)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &[held, holder] : m_holders)
            if (holder == thread && *held == path) AtlThrow(E_UNEXPECTED);
        m_holders.emplace_back(&path, thread);
    }

    void Remove(const kit::WString &path) noexcept
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find_if(m_holders.begin(), m_holders.end(), [&](const auto &entry) { return entry.first == &path; });
        if (found != m_holders.end()) m_holders.erase(found);
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<const kit::WString *, std::thread::id>> m_holders;
};

LockHolders &Holders()
{
    static LockHolders holders;
    return holders;
}

OVERLAPPED WriterByte()
{
    OVERLAPPED region{};
    region.Offset = static_cast<DWORD>(CWriterQueue::kWriterByte);
    return region;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the lock file, making it when there is none. A new one gets the rights of the
// catalogue beside it, not this process's defaults, so that every user who may write the
// catalogue may open it too; without a catalogue (or when the rights cannot be given) it keeps
// the defaults. Another user's writer may have just made it and not yet given it those rights:
// a refusal is tried again for a few milliseconds.
HRESULT OpenLockFile(const kit::WString &lockPath, const kit::WString &cataloguePath, FileHandle &file) noexcept
{
    for (int refusals = 0;;) {
        HANDLE handle = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (error == ERROR_FILE_NOT_FOUND) {
            handle = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
            if (error == ERROR_SUCCESS && GetFileAttributesW(cataloguePath.c_str()) != INVALID_FILE_ATTRIBUTES) {
                try {
                    CopyFileRights(cataloguePath, lockPath);
                } catch (...) {
                    // Out of memory for the descriptor: the defaults stay, as without a catalogue.
                }
            }
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue; // made meanwhile
        }
        if (error == ERROR_SUCCESS) {
            file = FileHandle(handle);
            return S_OK;
        }
        if (error != ERROR_ACCESS_DENIED || ++refusals > 20) return HRESULT_FROM_WIN32(error);
        Sleep(1);
    }
}

} // namespace

kit::WString CCatalogueWriterLock::LockFilePath(const kit::WString &cataloguePath)
{
    return kit::WithSuffix(cataloguePath, ".lock");
}

void CCatalogueWriterLock::SetWaitLimitForTesting(DWORD milliseconds) noexcept { g_waitLimitMs.store(milliseconds); }

DWORD CCatalogueWriterLock::LongestWaitForTesting() noexcept { return g_longestWaitMs.load(); }

CCatalogueWriterLock::CCatalogueWriterLock(const kit::WString &cataloguePath)
    : m_lockPath(LockFilePath(cataloguePath)), m_path(cataloguePath)
{
    const WaitClock clock;
    // The tick counts whole milliseconds: one more, so that no wait ends short of the limit.
    const ULONGLONG deadline = GetTickCount64() + g_waitLimitMs.load() + 1;
    const kit::WString &lockPath = m_lockPath;
    Holders().Add(m_path, std::this_thread::get_id());
    // Nothing after this may throw, or the path would stay listed.
    m_status = Acquire(lockPath, deadline);
    m_listed = SUCCEEDED(m_status);
    if (!m_listed) {
        m_queue.reset();
        m_lockFile.Close();
        Holders().Remove(m_path);
    }
}

HRESULT CCatalogueWriterLock::Acquire(const kit::WString &lockPath, ULONGLONG deadline) noexcept
{
    for (;;) {
        const HRESULT hr = TakeInTurn(lockPath, deadline);
        if (FAILED(hr)) return hr;
        if (SUCCEEDED(StillHeld())) return S_OK;
        // The file went between its opening and the lock: whoever opens the path now makes or
        // finds another one, which this lock does not keep out. Again, on the file there now.
        LetGo();
        if (GetTickCount64() >= deadline) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
}

HRESULT CCatalogueWriterLock::TakeInTurn(const kit::WString &lockPath, ULONGLONG deadline) noexcept
{
    HRESULT hr = OpenLockFile(lockPath, m_path, m_lockFile);
    if (FAILED(hr)) return hr;
    m_queue.emplace(m_lockFile.Get());
    if (FAILED(hr = m_queue->WaitForTurn(deadline))) return hr;
    // At this writer's turn the byte is free, unless a writer of an earlier version, which
    // does not queue, holds it: that one is polled for, with growing pauses.
    for (DWORD pause = 1;; pause = std::min<DWORD>(pause * 2, 10)) {
        OVERLAPPED region = WriterByte();
        if (LockFileEx(m_lockFile.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region))
            return S_OK;
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION) return HRESULT_FROM_WIN32(error);
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pause, deadline - now)));
    }
}

HRESULT CCatalogueWriterLock::StillHeld() const noexcept
{
    try {
        const CCatalogueStamp locked = CCatalogueStamp::OfHandle(m_lockFile.Get());
        const CCatalogueStamp atPath = CCatalogueStamp::Of(m_lockPath);
        return locked.Exists() && locked.SameFile(atPath) ? S_OK : LockLost();
    } catch (...) {
        return LockLost(); // out of memory for the path: not known to hold, so not held
    }
}

// Gives up the byte, the ticket and the file of a lock that did not hold.
void CCatalogueWriterLock::LetGo() noexcept
{
    OVERLAPPED region = WriterByte();
    UnlockFileEx(m_lockFile.Get(), 0, 1, 0, &region);
    m_queue.reset();
    m_lockFile.Close();
}

CCatalogueWriterLock::~CCatalogueWriterLock()
{
    if (SUCCEEDED(m_status)) {
        OVERLAPPED region = WriterByte();
        UnlockFileEx(m_lockFile.Get(), 0, 1, 0, &region);
    }
    // After the byte: the writer woken next finds it free.
    m_queue.reset();
    m_lockFile.Close();
    if (m_listed) Holders().Remove(m_path);
}
