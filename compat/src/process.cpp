// Process and thread identity, sleeping and the tick counters.
#include <windows.h>

#include <cerrno>
#include <ctime>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

STDAPI_(DWORD) GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

STDAPI_(DWORD) GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

STDAPI_(void) Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    timespec remaining{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {}
}

STDAPI_(ULONGLONG) GetTickCount64()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<ULONGLONG>(now.tv_sec) * 1000u + static_cast<ULONGLONG>(now.tv_nsec / 1000000);
}

// Wraps around after 49.7 days, as on Windows.
STDAPI_(DWORD) GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
