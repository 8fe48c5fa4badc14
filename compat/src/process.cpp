// Process and thread identity, sleeping and the tick counters.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

STDAPI_(DWORD) GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

namespace {

// Windows reads the thread id from memory; here it is asked of the kernel once per thread and
// then kept. A forked child's thread is a new thread with the same memory, so forks count.
std::atomic<unsigned> g_forks{0};

struct ThreadIdentity {
    unsigned forks = ~0u;
    DWORD id = 0;
};

void CountFork() noexcept { g_forks.fetch_add(1, std::memory_order_relaxed); }

} // namespace

STDAPI_(DWORD) GetCurrentThreadId()
{
    static const int registered = pthread_atfork(nullptr, nullptr, CountFork);
    (void)registered;
    thread_local ThreadIdentity identity;
    const unsigned forks = g_forks.load(std::memory_order_relaxed);
    if (identity.forks != forks) {
        identity.id = static_cast<DWORD>(syscall(SYS_gettid));
        identity.forks = forks;
    }
    return identity.id;
}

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
