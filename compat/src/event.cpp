// Named events over a futex word (named_event.h; waits.cpp serves the unnamed ones and
// dispatches here). A named event's word lives in a shared-memory object of its own
// that every process opening the name maps; a count of its handles in the word lets the last
// closer remove the object, so names do not pile up in /dev/shm. While the last closer
// removes it, the count is -1 and an opener waits for the removal and makes a new one. The
// object of a process that was killed with a handle open stays; the first named event a
// process makes removes those whose maker has ended.
#include <windows.h>

#include "kernel_object.h"
#include "named_event.h"
#include "platform_error.h"
#include "utf.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using wincompat::FailWith;

struct EventWord {
    std::atomic<uint32_t> signaled;
    std::atomic<int32_t> handles; // named events only; -1 while the object is removed
    uint32_t manualReset;
    std::atomic<int32_t> maker; // the process that made it (named events only)
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && sizeof(std::atomic<uint32_t>) == sizeof(uint32_t),
              "the futex word is the atomic itself");

uint32_t *FutexAddress(std::atomic<uint32_t> &word) { return reinterpret_cast<uint32_t *>(&word); }

constexpr char kSharedPrefix[] = "wincompat.event.";

// The shared-memory name of an event name: its UTF-8 bytes hashed (FNV-1a, 64 bits).
std::string SharedName(LPCWSTR name)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char byte : wincompat::ToUtf8(name)) hash = (hash ^ byte) * 0x100000001B3ull;
    char text[40];
    std::snprintf(text, sizeof text, "/%s%016llx", kSharedPrefix, static_cast<unsigned long long>(hash));
    return text;
}

class NamedEventObject : public wincompat::KernelObject {
public:
    // The word is mapped and counted.
    NamedEventObject(EventWord *word, std::string name) : m_word(word), m_name(std::move(name)) {}
    NamedEventObject(const NamedEventObject &) = delete;
    NamedEventObject &operator=(const NamedEventObject &) = delete;
    ~NamedEventObject() override
    {
        int32_t handles = m_word->handles.load();
        while (!m_word->handles.compare_exchange_weak(handles, handles == 1 ? -1 : handles - 1)) {}
        if (handles == 1) shm_unlink(m_name.c_str());
        munmap(m_word, sizeof(EventWord));
    }

    EventWord &Word() { return *m_word; }

private:
    EventWord *m_word;
    std::string m_name;
};

// Maps the named word and counts this handle in it. created tells whether the event is new
// (no other handle was open). Null with the last error set when it cannot be opened, or when
// create is false and there is no such event.
EventWord *OpenWord(const std::string &name, bool create, bool &created)
{
    for (;;) {
        const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : wincompat::Win32ErrorFromErrno(errno));
            return nullptr;
        }
        struct stat info;
        const bool sized = fstat(fd, &info) == 0 &&
                           (info.st_size >= static_cast<off_t>(sizeof(EventWord)) || ftruncate(fd, sizeof(EventWord)) == 0);
        void *mapped = sized ? mmap(nullptr, sizeof(EventWord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        const int error = errno;
        close(fd);
        if (mapped == MAP_FAILED) {
            SetLastError(wincompat::Win32ErrorFromErrno(error));
            return nullptr;
        }
        auto *word = static_cast<EventWord *>(mapped);
        int32_t handles = word->handles.load();
        while (handles >= 0 && (create || handles > 0) && !word->handles.compare_exchange_weak(handles, handles + 1)) {}
        if (handles >= 0 && (create || handles > 0)) {
            created = handles == 0;
            return word;
        }
        munmap(mapped, sizeof(EventWord));
        if (handles == 0) {
            // Left behind by a killed process: for Windows there is no such event.
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        sched_yield(); // being removed: the next try finds it gone
    }
}

// Removes the events left behind by processes that were killed while they held them.
void RemoveOrphans()
{
    DIR *folder = opendir("/dev/shm");
    if (!folder) return;
    while (const dirent *entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, kSharedPrefix, sizeof kSharedPrefix - 1) != 0) continue;
        const std::string name = std::string("/") + entry->d_name;
        const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0) continue;
        struct stat info;
        void *mapped = fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(sizeof(EventWord))
                           ? mmap(nullptr, sizeof(EventWord), PROT_READ, MAP_SHARED, fd, 0)
                           : MAP_FAILED;
        close(fd);
        if (mapped == MAP_FAILED) continue;
        const pid_t maker = static_cast<const EventWord *>(mapped)->maker.load();
        munmap(mapped, sizeof(EventWord));
        if (maker > 0 && kill(maker, 0) != 0 && errno == ESRCH) shm_unlink(name.c_str());
    }
    closedir(folder);
}

HANDLE AddEvent(std::shared_ptr<NamedEventObject> event, bool existed)
{
    HANDLE handle = wincompat::AddHandle(std::move(event));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

std::shared_ptr<NamedEventObject> EventOf(HANDLE handle)
{
    auto event = wincompat::FindHandleOf<NamedEventObject>(handle);
    if (!event) SetLastError(ERROR_INVALID_HANDLE);
    return event;
}

} // namespace

namespace wincompat {

HANDLE CreateNamedEvent(BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    return wincompat::Guarded<HANDLE>(nullptr, [&]() -> HANDLE {
        // Once in each process, a forked one included.
        static std::atomic<pid_t> swept{0};
        const pid_t self = getpid();
        if (swept.exchange(self) != self) RemoveOrphans();
        const std::string name = SharedName(lpName);
        bool created = false;
        EventWord *word = OpenWord(name, true, created);
        if (!word) return nullptr;
        // The first handle sets the kind and the state; an existing event keeps its own.
        if (created) {
            word->manualReset = bManualReset != FALSE;
            word->signaled.store(bInitialState ? 1 : 0);
            word->maker.store(static_cast<int32_t>(getpid()));
        }
        return AddEvent(std::make_shared<NamedEventObject>(word, name), !created);
    });
}

bool IsNamedEvent(HANDLE handle) { return wincompat::FindHandleOf<NamedEventObject>(handle) != nullptr; }

} // namespace wincompat

STDAPI_(HANDLE) OpenEventW(DWORD, BOOL, LPCWSTR lpName)
{
    if (!lpName || !*lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return wincompat::Guarded<HANDLE>(nullptr, [&]() -> HANDLE {
        const std::string name = SharedName(lpName);
        bool created = false;
        EventWord *word = OpenWord(name, false, created);
        return word ? AddEvent(std::make_shared<NamedEventObject>(word, name), false) : nullptr;
    });
}

namespace wincompat {

BOOL SetNamedEvent(HANDLE hEvent)
{
    auto event = EventOf(hEvent);
    if (!event) return FALSE;
    std::atomic<uint32_t> &signaled = event->Word().signaled;
    signaled.store(1);
    // Every sleeper wakes and tries to take the signal; for an auto-reset event one does.
    syscall(SYS_futex, FutexAddress(signaled), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    return TRUE;
}

BOOL ResetNamedEvent(HANDLE hEvent)
{
    auto event = EventOf(hEvent);
    if (!event) return FALSE;
    event->Word().signaled.store(0);
    return TRUE;
}

DWORD WaitForNamedEvent(HANDLE hHandle, DWORD dwMilliseconds)
{
    auto event = EventOf(hHandle);
    if (!event) return WAIT_FAILED;
    EventWord &word = event->Word();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    for (;;) {
        uint32_t signaled = word.signaled.load();
        if (signaled && (word.manualReset || word.signaled.compare_exchange_strong(signaled, 0))) return WAIT_OBJECT_0;
        if (signaled) continue; // another waiter took it first, or it was set again
        timespec pause{};
        if (dwMilliseconds != INFINITE) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return WAIT_TIMEOUT;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            pause.tv_sec = static_cast<time_t>(ns / 1000000000);
            pause.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        // Sleeps only while the word is still 0; a SetEvent in between makes it return at once.
        syscall(SYS_futex, FutexAddress(word.signaled), FUTEX_WAIT, 0, dwMilliseconds == INFINITE ? nullptr : &pause,
                nullptr, 0);
    }
}

} // namespace wincompat
