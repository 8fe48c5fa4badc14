#include "store/writer_lock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// A gate rather than a mutex: the copy that holds it may be released on another thread
// than the one that opened it.
class WriterGate {
public:
    void Enter(const kit::WString &path)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto owner = m_owners.find(path);
        if (owner != m_owners.end() && owner->second == std::this_thread::get_id()) AtlThrow(E_UNEXPECTED);
        m_released.wait(lock, [&] { return m_owners.find(path) == m_owners.end(); });
        m_owners.emplace(path, std::this_thread::get_id());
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

CCatalogueWriterLock::CCatalogueWriterLock(const kit::WString &cataloguePath) : m_path(cataloguePath)
{
    kit::WString lockPath = LockFilePath(m_path);
    // Nothing after this may throw, or the gate would stay closed.
    Gate().Enter(m_path);
    HANDLE handle = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_status = AtlHresultFromLastError();
        return;
    }
    m_lockFile = FileHandle(handle);
    OVERLAPPED region{};
    // Blocks on this synchronous handle until the other process is done.
    if (!LockFileEx(m_lockFile.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &region)) {
        m_status = AtlHresultFromLastError();
        m_lockFile.Close();
        return;
    }
    m_status = S_OK;
}

CCatalogueWriterLock::~CCatalogueWriterLock()
{
    if (SUCCEEDED(m_status)) {
        OVERLAPPED region{};
        UnlockFileEx(m_lockFile.Get(), 0, 1, 0, &region);
    }
    m_lockFile.Close();
    Gate().Leave(m_path);
}
