#include "store/catalogue_watch.h"

#include "kit/atl_exception.h"
#include "kit/handles.h"
#include "kit/module_thread.h"
#include "store/folder_watch.h"
#include "store/replacement_notice.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace watch {
namespace {

unsigned long NextId() noexcept
{
    static std::atomic<unsigned long> next{0};
    return ++next;
}

std::atomic<unsigned> g_runningWatchers{0};

// The watch of one path: the last stamp reported, the count of changes, the waits and
// listeners, and the watcher thread while any of them is there.
class PathWatch : public boost::enable_shared_from_this<PathWatch> {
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
        StopIfUnusedLocked();
        lock.unlock();
        // A change the watcher has not reported yet (its look, its quiet time, a folder it
        // cannot watch) is still no reason to say the file is at the caller's stamp.
        if (!changed) changed = CCatalogueStamp::Of(m_path).Text() != stamp;
        if (changed) NoteCatalogueReplaced(m_path);
        return changed;
    }

    unsigned long AddListener(Listener listener)
    {
        std::lock_guard<std::mutex> guard(m_lock);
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
        // A listener that removes itself is the call under way: it is not waited for.
        if (m_delivererThread != std::this_thread::get_id()) {
            auto done = [&] { return m_delivering != id; };
            if (waitLimitMs == INFINITE)
                m_delivered.wait(lock, done);
            else
                m_delivered.wait_for(lock, std::chrono::milliseconds(waitLimitMs), done);
        }
        --m_users;
        StopIfUnusedLocked();
    }

    bool Looking()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_watcher && m_watcher->looking;
    }

private:
    // What one watcher thread owns with the watch that started it; the watch keeps it while
    // the thread is its watcher.
    struct Watcher {
        explicit Watcher(const kit::WString &path) : folders(path) {}
        // Set when the last wait or listener has gone: the watcher then sleeps kIdleStopMs at
        // most before it asks whether to end.
        kit::KernelHandle unused;
        CFolderWatch folders;
        std::atomic<bool> looking{false};
    };

    void StartLocked()
    {
        if (m_watcher) return;
        auto watcher = boost::make_shared<Watcher>(m_path);
        watcher->unused.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!watcher->unused) AtlThrow(AtlHresultFromLastError());
        // The folders are watched before the first stamp is taken, so that no change falls
        // between the two. Without their notifications the watcher looks at the stamp itself.
        watcher->looking = !watcher->folders.Refresh();
        const CCatalogueStamp first = CCatalogueStamp::Of(m_path);
        m_last = first;
        m_known = true;
        const boost::shared_ptr<PathWatch> self = shared_from_this();
        const HRESULT started = kit::StartModuleThread([self, watcher, first] { self->Run(*watcher, first); });
        if (FAILED(started)) AtlThrow(started);
        m_watcher = std::move(watcher);
    }

    // Once nobody waits or listens the watcher is told so, and ends by itself kIdleStopMs
    // later unless someone came back meanwhile: a host that waits in a loop keeps one watcher
    // and one notification (closing one can stall the platform's file notifications for some
    // milliseconds: under Wine every process's). It is a thread the module counts until its
    // end (kit/module_thread.h); nobody waits for it, so that a wait returns as soon as it has
    // its answer and a listener may remove itself.
    void StopIfUnusedLocked()
    {
        if (m_users || !m_watcher) return;
        m_unusedSince = std::chrono::steady_clock::now();
        SetEvent(m_watcher->unused.Get());
    }

    // Whether watcher is to end now (it is then no longer the watch's watcher); otherwise the
    // wait ahead is cut to what is left of its idle time.
    bool EndsNow(const Watcher &watcher, DWORD &timeoutMs)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_watcher.get() != &watcher) return true;
        if (m_users) return false;
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                m_unusedSince);
        if (idle.count() >= kIdleStopMs) {
            m_watcher.reset();
            return true;
        }
        timeoutMs = std::min<DWORD>(timeoutMs, kIdleStopMs - static_cast<DWORD>(idle.count()));
        return false;
    }

    void Run(Watcher &watcher, CCatalogueStamp last)
    {
        ++g_runningWatchers;
        CFolderWatch &folders = watcher.folders;
        bool quietPending = false;
        for (;;) {
            std::vector<HANDLE> handles{watcher.unused.Get()};
            const std::vector<HANDLE> notifications = folders.Handles();
            handles.insert(handles.end(), notifications.begin(), notifications.end());
            DWORD timeout = quietPending ? kQuietMs : folders.Complete() ? INFINITE : kLookMs;
            if (EndsNow(watcher, timeout)) break;
            const DWORD woken =
                WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
            if (woken == WAIT_OBJECT_0) continue;
            if (woken == WAIT_FAILED) {
                // Notifications that cannot be waited on are given up, and the watcher looks
                // meanwhile; its own event still can be waited on.
                if (WaitForSingleObject(watcher.unused.Get(), kLookMs) == WAIT_FAILED) break;
                folders.Drop();
            }
            const bool notified = woken != WAIT_TIMEOUT && woken != WAIT_FAILED;
            // What happened so far is forgotten before the file is looked at: a change after
            // the look signals again. Folders gone, made again or failing are found out here.
            if (notified) folders.Forget(woken - WAIT_OBJECT_0 - 1);
            watcher.looking = !folders.Refresh();
            const CCatalogueStamp now = CCatalogueStamp::Of(m_path);
            if (woken == WAIT_TIMEOUT && quietPending) {
                quietPending = false;
                if (now != last) Report(watcher, last = now);
                continue;
            }
            if (now == last) continue;
            if (now.SameFile(last)) {
                // Still being written, perhaps: reported once the folder is quiet.
                quietPending = true;
                continue;
            }
            quietPending = false;
            Report(watcher, last = now);
        }
        --g_runningWatchers;
    }

    void Report(const Watcher &watcher, const CCatalogueStamp &now)
    {
        NoteCatalogueReplaced(m_path);
        const kit::WString text = now.Text();
        std::unique_lock<std::mutex> lock(m_lock);
        // A watcher that has ended reports nothing more: another may have started meanwhile.
        if (m_watcher.get() != &watcher) return;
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
            m_delivererThread = std::this_thread::get_id();
            lock.unlock();
            try {
                listener(text);
            } catch (...) {
                // A listener's failure is its own; the others still hear of the change.
            }
            lock.lock();
            m_delivering = 0;
            m_delivererThread = std::thread::id();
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
    std::chrono::steady_clock::time_point m_unusedSince;
    std::map<unsigned long, Listener> m_listeners;
    unsigned long m_delivering = 0;
    std::thread::id m_delivererThread;
    boost::shared_ptr<Watcher> m_watcher;
};

std::mutex g_watchesLock;

std::map<kit::WString, boost::shared_ptr<PathWatch>> &Watches()
{
    // Goes with the module: no watcher thread outlives it, and one still running at process
    // exit holds its own watch.
    static std::map<kit::WString, boost::shared_ptr<PathWatch>> watches;
    return watches;
}

boost::shared_ptr<PathWatch> WatchOf(const kit::WString &path)
{
    std::lock_guard<std::mutex> guard(g_watchesLock);
    boost::shared_ptr<PathWatch> &watch = Watches()[path];
    if (!watch) watch = boost::make_shared<PathWatch>(path);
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

bool LookingForTesting(const kit::WString &path) { return WatchOf(path)->Looking(); }

} // namespace watch
