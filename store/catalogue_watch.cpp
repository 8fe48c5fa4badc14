#include "store/catalogue_watch.h"

#include "kit/atl_exception.h"
#include "kit/handles.h"
#include "store/replacement_notice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace watch {
namespace {

struct ChangeNotificationTraits {
    using Value = HANDLE;
    static Value Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Value v) noexcept { return v != INVALID_HANDLE_VALUE && v != nullptr; }
    static void Close(Value v) noexcept { FindCloseChangeNotification(v); }
};
using ChangeNotification = kit::ScopedHandle<ChangeNotificationTraits>;

// What the file system tells of the folder: names coming and going (a rename into place),
// writes and size changes (a rewrite in place).
constexpr DWORD kFolderChanges =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

kit::WString FolderOf(const kit::WString &path)
{
    const size_t slash = path.find_last_of(kit::WString{WCHAR('/'), WCHAR('\\')});
    if (slash == kit::WString::npos) return kit::WString{WCHAR('.')};
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

unsigned long NextId() noexcept
{
    static std::atomic<unsigned long> next{0};
    return ++next;
}

std::atomic<unsigned> g_runningWatchers{0};

// The watch of one path: the last stamp reported, the count of changes, the waits and
// listeners, and the watcher thread while any of them is there.
class PathWatch : public std::enable_shared_from_this<PathWatch> {
public:
    explicit PathWatch(kit::WString path) : m_path(std::move(path)) {}

    // The stamp now. A difference from the last one known is noted for the store's next read;
    // the waits and listeners hear of changes from the watcher alone.
    CCatalogueStamp Current()
    {
        const CCatalogueStamp now = CCatalogueStamp::Of(m_path);
        std::lock_guard<std::mutex> guard(m_lock);
        // The first look cannot tell whether the cache is older than the file: it reads again.
        if (!m_known || now != m_last) NoteCatalogueReplaced(m_path);
        m_last = now;
        m_known = true;
        return now;
    }

    bool Wait(const kit::WString &stamp, DWORD timeoutMs)
    {
        if (Current().Text() != stamp) {
            // The caller knows the file changed; so does the next read.
            NoteCatalogueReplaced(m_path);
            return true;
        }
        std::unique_lock<std::mutex> lock(m_lock);
        StartLocked();
        ++m_users;
        const unsigned long seen = m_changes;
        lock.unlock();
        // The watcher's first stamp may be later than the one above: a change between them is
        // one it would never report.
        bool changed = CCatalogueStamp::Of(m_path).Text() != stamp;
        lock.lock();
        if (!changed)
            changed = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_changes != seen; });
        --m_users;
        StopIfUnusedLocked(lock);
        if (changed) NoteCatalogueReplaced(m_path);
        return changed;
    }

    unsigned long AddListener(Listener listener)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        StartLocked();
        const unsigned long id = NextId();
        m_listeners.emplace(id, std::move(listener));
        ++m_users;
        return id;
    }

    void RemoveListener(unsigned long id, DWORD waitLimitMs)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_listeners.erase(id) == 0) return;
        if (std::this_thread::get_id() != m_watcherThread) {
            auto done = [&] { return m_delivering != id; };
            if (waitLimitMs == INFINITE)
                m_delivered.wait(lock, done);
            else
                m_delivered.wait_for(lock, std::chrono::milliseconds(waitLimitMs), done);
        }
        --m_users;
        StopIfUnusedLocked(lock);
    }

private:
    struct Watcher {
        kit::KernelHandle stop;
        ChangeNotification folder;
    };

    void StartLocked()
    {
        if (m_watcher) return;
        auto watcher = std::make_shared<Watcher>();
        watcher->stop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!watcher->stop) AtlThrow(AtlHresultFromLastError());
        // The folder is watched before the first stamp is taken, so that no change falls
        // between the two. Without a notification (a folder that cannot be watched) the
        // watcher only waits to be stopped.
        watcher->folder.Reset(FindFirstChangeNotificationW(FolderOf(m_path).c_str(), FALSE, kFolderChanges));
        CCatalogueStamp first = CCatalogueStamp::Of(m_path);
        m_last = first;
        m_known = true;
        std::thread thread([self = shared_from_this(), watcher, first] { self->Run(*watcher, first); });
        m_watcherThread = thread.get_id();
        m_thread = std::move(thread);
        m_watcher = std::move(watcher);
    }

    // Stops the watcher once nobody waits or listens. The lock is left while it is joined. A
    // watcher stopped from its own thread (a listener that removed itself), or while it calls a
    // listener (whose call may be waiting for the very thread that stops it, in another
    // apartment), is let go instead: it ends by itself once the call returns.
    void StopIfUnusedLocked(std::unique_lock<std::mutex> &lock)
    {
        if (m_users || !m_watcher) return;
        SetEvent(m_watcher->stop.Get());
        std::thread thread = std::move(m_thread);
        const bool calling = m_delivering != 0 || thread.get_id() == std::this_thread::get_id();
        m_watcher.reset();
        m_watcherThread = std::thread::id();
        lock.unlock();
        if (calling)
            thread.detach();
        else if (thread.joinable())
            thread.join();
        lock.lock();
    }

    void Run(Watcher &watcher, CCatalogueStamp last)
    {
        ++g_runningWatchers;
        const ChangeNotification &folder = watcher.folder;
        const HANDLE handles[] = {watcher.stop.Get(), folder.Get()};
        const DWORD count = folder ? 2 : 1;
        bool quietPending = false;
        for (;;) {
            const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, quietPending ? kQuietMs : INFINITE);
            if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) break;
            // What happened so far is forgotten before the file is looked at: a change after
            // the look signals again.
            if (woken != WAIT_TIMEOUT) FindNextChangeNotification(folder.Get());
            const CCatalogueStamp now = CCatalogueStamp::Of(m_path);
            if (woken == WAIT_TIMEOUT) {
                quietPending = false;
                if (now != last) Report(last = now);
                continue;
            }
            if (now == last) continue;
            if (now.SameFile(last)) {
                // Still being written, perhaps: reported once the folder is quiet.
                quietPending = true;
                continue;
            }
            quietPending = false;
            Report(last = now);
        }
        --g_runningWatchers;
    }

    void Report(const CCatalogueStamp &now)
    {
        NoteCatalogueReplaced(m_path);
        const kit::WString text = now.Text();
        std::unique_lock<std::mutex> lock(m_lock);
        m_last = now;
        ++m_changes;
        m_changed.notify_all();
        // One listener at a time, each taken under the lock and called outside it; one removed
        // meanwhile is skipped.
        std::vector<unsigned long> ids;
        for (const auto &entry : m_listeners) ids.push_back(entry.first);
        for (unsigned long id : ids) {
            auto found = m_listeners.find(id);
            if (found == m_listeners.end()) continue;
            Listener listener = found->second;
            m_delivering = id;
            lock.unlock();
            try {
                listener(text);
            } catch (...) {
                // A listener's failure is its own; the others still hear of the change.
            }
            lock.lock();
            m_delivering = 0;
            m_delivered.notify_all();
        }
    }

    const kit::WString m_path;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::condition_variable m_delivered;
    CCatalogueStamp m_last;
    bool m_known = false;
    unsigned long m_changes = 0;
    unsigned m_users = 0;
    std::map<unsigned long, Listener> m_listeners;
    unsigned long m_delivering = 0;
    std::shared_ptr<Watcher> m_watcher;
    std::thread m_thread;
    std::thread::id m_watcherThread;
};

std::mutex g_watchesLock;

std::map<kit::WString, std::shared_ptr<PathWatch>> &Watches()
{
    // Never destroyed: a watcher thread let go at unload may still look its watch up.
    static auto *watches = new std::map<kit::WString, std::shared_ptr<PathWatch>>;
    return *watches;
}

std::shared_ptr<PathWatch> WatchOf(const kit::WString &path)
{
    std::lock_guard<std::mutex> guard(g_watchesLock);
    std::shared_ptr<PathWatch> &watch = Watches()[path];
    if (!watch) watch = std::make_shared<PathWatch>(path);
    return watch;
}

} // namespace

bool WaitForChange(const kit::WString &path, const kit::WString &stamp, DWORD timeoutMs)
{
    return WatchOf(path)->Wait(stamp, timeoutMs);
}

CCatalogueStamp CurrentStamp(const kit::WString &path) { return WatchOf(path)->Current(); }

ListenerRegistration::ListenerRegistration(const kit::WString &path, Listener listener)
    : m_path(path), m_id(WatchOf(path)->AddListener(std::move(listener)))
{
}

void ListenerRegistration::Remove(DWORD waitLimitMs) noexcept
{
    if (!m_id) return;
    try {
        WatchOf(m_path)->RemoveListener(m_id, waitLimitMs);
    } catch (...) {
    }
    m_id = 0;
}

unsigned RunningWatchersForTesting() noexcept { return g_runningWatchers.load(); }

} // namespace watch
