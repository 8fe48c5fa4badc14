// CreateThread and FreeLibraryAndExitThread over POSIX threads (threads.h). Every thread starts
// in this library's Start, whose frame stays at the bottom of the thread: a thread that ends
// through FreeLibraryAndExitThread is unwound down to it (pthread_exit), and the module is let
// go there, by code that is not the module's.
#include <windows.h>

#include "kernel_object.h"
#include "platform_error.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Signalled (readable) for good once the thread has ended.
class ThreadObject : public wincompat::WaitableObject {
public:
    explicit ThreadObject(int fd) : m_fd(fd) {}
    ~ThreadObject() override { close(m_fd); }
    ThreadObject(const ThreadObject &) = delete;
    ThreadObject &operator=(const ThreadObject &) = delete;

    int Descriptor() const override { return m_fd; }
    void Ended()
    {
        const uint64_t one = 1;
        while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {}
    }

private:
    int m_fd;
};

struct StartRequest {
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;
    std::shared_ptr<ThreadObject> thread;
};

// The module FreeLibraryAndExitThread hands to the bottom of its thread, and whether this
// thread has such a bottom (one CreateThread made).
thread_local HMODULE t_moduleToFree = nullptr;
thread_local bool t_startedHere = false;

// Runs when the thread leaves Start, by return or by pthread_exit's unwinding: every frame
// above is gone by then.
struct ThreadEnd {
    std::shared_ptr<ThreadObject> thread;
    ~ThreadEnd()
    {
        if (HMODULE module = t_moduleToFree) {
            t_moduleToFree = nullptr;
            FreeLibrary(module);
        }
        thread->Ended();
    }
};

void *Start(void *argument)
{
    std::unique_ptr<StartRequest> request(static_cast<StartRequest *>(argument));
    const ThreadEnd end{request->thread};
    const LPTHREAD_START_ROUTINE routine = request->routine;
    const LPVOID parameter = request->parameter;
    request.reset();
    t_startedHere = true;
    routine(parameter);
    return nullptr;
}

} // namespace

STDAPI_(HANDLE) CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                             LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    if (!lpStartAddress || dwCreationFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return wincompat::Guarded<HANDLE>(nullptr, [&]() -> HANDLE {
        const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) {
            SetLastError(wincompat::Win32ErrorFromErrno(errno));
            return nullptr;
        }
        auto thread = std::make_shared<ThreadObject>(fd);
        auto request = std::make_unique<StartRequest>(StartRequest{lpStartAddress, lpParameter, thread});
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        int error = dwStackSize ? pthread_attr_setstacksize(&attributes, dwStackSize) : 0;
        pthread_t id;
        if (!error) error = pthread_create(&id, &attributes, Start, request.get());
        pthread_attr_destroy(&attributes);
        if (error) {
            SetLastError(wincompat::Win32ErrorFromErrno(error));
            return nullptr;
        }
        request.release(); // the thread's own now
        // Its number is the thread's own business here (GetCurrentThreadId on it).
        if (lpThreadId) *lpThreadId = 0;
        SetLastError(ERROR_SUCCESS);
        return wincompat::AddHandle(std::move(thread));
    });
}

STDAPI_(void) FreeLibraryAndExitThread(HMODULE hLibModule, DWORD)
{
    if (t_startedHere)
        t_moduleToFree = hLibModule;
    else
        FreeLibrary(hLibModule);
    pthread_exit(nullptr);
}
