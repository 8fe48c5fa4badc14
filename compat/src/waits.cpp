// Events and change notifications over descriptors, and the waits on them (waits.h). A wait
// sleeps in poll(2) until a descriptor is readable or the time is up: no polling of its own.
// Named events are futex words shared between processes (event.cpp): these functions hand
// their handles there, and a wait on several objects does not take them.
#include <windows.h>

#include "kernel_object.h"
#include "named_event.h"
#include "platform_error.h"
#include "utf.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using wincompat::FailWith;

// Readable while set: the counter is kept at 0 or 1 under the lock, so that SetEvent on a set
// event and a reset of an unset one change nothing.
class EventObject : public wincompat::WaitableObject {
public:
    EventObject(int fd, bool manualReset) : m_fd(fd), m_manualReset(manualReset) {}
    ~EventObject() override { close(m_fd); }
    EventObject(const EventObject &) = delete;
    EventObject &operator=(const EventObject &) = delete;

    int Descriptor() const override { return m_fd; }
    bool Acquire() override
    {
        if (m_manualReset) return true;
        std::lock_guard<std::mutex> guard(m_lock);
        // Another wait may have taken it since poll(2) saw it set.
        if (!m_set) return false;
        Drain();
        return true;
    }
    void Set()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_set) return;
        const uint64_t one = 1;
        while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {}
        m_set = true;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_set) Drain();
    }

private:
    void Drain()
    {
        uint64_t count;
        while (read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {}
        m_set = false;
    }

    int m_fd;
    bool m_manualReset;
    std::mutex m_lock;
    bool m_set = false;
};

// Readable while inotify holds events not yet read; FindNextChangeNotification reads them all.
class ChangeNotificationObject : public wincompat::WaitableObject {
public:
    explicit ChangeNotificationObject(int fd) : m_fd(fd) {}
    ~ChangeNotificationObject() override { close(m_fd); }
    ChangeNotificationObject(const ChangeNotificationObject &) = delete;
    ChangeNotificationObject &operator=(const ChangeNotificationObject &) = delete;

    int Descriptor() const override { return m_fd; }
    void Forget()
    {
        alignas(inotify_event) char buffer[4096];
        while (read(m_fd, buffer, sizeof buffer) > 0 || errno == EINTR) {}
    }

private:
    int m_fd;
};

struct FilterRow {
    DWORD filter;
    uint32_t mask;
};

constexpr FilterRow kFilters[] = {
    {FILE_NOTIFY_CHANGE_FILE_NAME, IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO},
    {FILE_NOTIFY_CHANGE_DIR_NAME, IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO},
    {FILE_NOTIFY_CHANGE_ATTRIBUTES, IN_ATTRIB},
    {FILE_NOTIFY_CHANGE_SIZE, IN_MODIFY},
    {FILE_NOTIFY_CHANGE_LAST_WRITE, IN_MODIFY | IN_CLOSE_WRITE},
    {FILE_NOTIFY_CHANGE_SECURITY, IN_ATTRIB},
};

// Waits for the first readable descriptor that lets the wait end on it.
DWORD Wait(const std::vector<std::shared_ptr<wincompat::WaitableObject>> &objects, DWORD milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = milliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    std::vector<pollfd> descriptors;
    for (const auto &object : objects) descriptors.push_back({object->Descriptor(), POLLIN, 0});
    for (;;) {
        int timeout = -1;
        if (!forever) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = poll(descriptors.data(), descriptors.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            SetLastError(wincompat::Win32ErrorFromErrno(errno));
            return WAIT_FAILED;
        }
        for (size_t i = 0; i < descriptors.size(); ++i)
            if ((descriptors[i].revents & POLLIN) && objects[i]->Acquire()) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        if (ready == 0 && timeout == 0) return WAIT_TIMEOUT;
    }
}

} // namespace

STDAPI_(HANDLE) CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    if (lpName && *lpName) return wincompat::CreateNamedEvent(bManualReset, bInitialState, lpName);
    return wincompat::Guarded<HANDLE>(nullptr, [&]() -> HANDLE {
        const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) {
            SetLastError(wincompat::Win32ErrorFromErrno(errno));
            return nullptr;
        }
        auto event = std::make_shared<EventObject>(fd, bManualReset != FALSE);
        if (bInitialState) event->Set();
        SetLastError(ERROR_SUCCESS);
        return wincompat::AddHandle(std::move(event));
    });
}

STDAPI_(BOOL) SetEvent(HANDLE hEvent)
{
    if (wincompat::IsNamedEvent(hEvent)) return wincompat::SetNamedEvent(hEvent);
    auto event = wincompat::ObjectOf<EventObject>(hEvent);
    if (!event) return FALSE;
    event->Set();
    return TRUE;
}

STDAPI_(BOOL) ResetEvent(HANDLE hEvent)
{
    if (wincompat::IsNamedEvent(hEvent)) return wincompat::ResetNamedEvent(hEvent);
    auto event = wincompat::ObjectOf<EventObject>(hEvent);
    if (!event) return FALSE;
    event->Reset();
    return TRUE;
}

STDAPI_(HANDLE) FindFirstChangeNotificationW(LPCWSTR lpPathName, BOOL bWatchSubtree, DWORD dwNotifyFilter)
{
    uint32_t mask = 0;
    for (const FilterRow &row : kFilters)
        if (dwNotifyFilter & row.filter) mask |= row.mask;
    if (!lpPathName || bWatchSubtree || !mask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return wincompat::Guarded<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
        const std::string path = wincompat::ToUtf8(lpPathName);
        // Test seam: a process told so gets what a user past the inotify limit gets.
        const char *refuse = std::getenv("WINCOMPAT_REFUSE_CHANGE_NOTIFICATIONS");
        const int fd = refuse && *refuse ? (errno = EMFILE, -1) : inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) {
            SetLastError(wincompat::Win32ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        auto notification = std::make_shared<ChangeNotificationObject>(fd);
        // The folder itself going or moving away signals too, so that a watcher learns of it.
        if (inotify_add_watch(fd, path.c_str(), mask | IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
            SetLastError(wincompat::FileError(errno, path));
            return INVALID_HANDLE_VALUE;
        }
        SetLastError(ERROR_SUCCESS);
        return wincompat::AddHandle(std::move(notification));
    });
}

STDAPI_(BOOL) FindNextChangeNotification(HANDLE hChangeHandle)
{
    auto notification = wincompat::ObjectOf<ChangeNotificationObject>(hChangeHandle);
    if (!notification) return FALSE;
    notification->Forget();
    return TRUE;
}

STDAPI_(BOOL) FindCloseChangeNotification(HANDLE hChangeHandle)
{
    return wincompat::RemoveHandle(hChangeHandle, wincompat::IsKind<ChangeNotificationObject>)
               ? TRUE
               : FailWith(ERROR_INVALID_HANDLE);
}

STDAPI_(DWORD) WaitForMultipleObjects(DWORD nCount, const HANDLE *lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (!nCount || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles || bWaitAll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return wincompat::Guarded<DWORD>(WAIT_FAILED, [&]() -> DWORD {
        std::vector<std::shared_ptr<wincompat::WaitableObject>> objects;
        for (DWORD i = 0; i < nCount; ++i) {
            auto object = wincompat::ObjectOf<wincompat::WaitableObject>(lpHandles[i]);
            if (!object) return WAIT_FAILED;
            objects.push_back(std::move(object));
        }
        return Wait(objects, dwMilliseconds);
    });
}

STDAPI_(DWORD) WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    if (wincompat::IsNamedEvent(hHandle)) return wincompat::WaitForNamedEvent(hHandle, dwMilliseconds);
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}
