#include "fault_injection.h"

#include "kit/platform.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>
#include <unistd.h>

namespace faults {

namespace {

struct ThreadState {
    bool armed = false;
    Kind kind = Kind::New;
    unsigned long remaining = 0;
    unsigned long point = 0;
    bool hit = false;
};
thread_local ThreadState t_state;

bool ShouldFail(Kind kind)
{
    ThreadState &state = t_state;
    if (!state.armed || state.kind != kind || state.hit) return false;
    if (--state.remaining > 0) return false;
    state.hit = true;
    // For finding a failure's place: ZRPB_FAULT_BACKTRACE=k prints where failure k happens.
    static const char *const trace = std::getenv("ZRPB_FAULT_BACKTRACE");
    if (trace && std::strtoul(trace, nullptr, 10) == state.point) {
        void *frames[32];
        backtrace_symbols_fd(frames, backtrace(frames, 32), STDERR_FILENO);
        (void)!write(STDERR_FILENO, "----\n", 5);
    }
    return true;
}

// The next definition of a name after this program's: the C library's (or a sanitizer's)
// allocator, compat's BSTR and task memory functions.
template <class Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

} // namespace faults

// The allocator underneath: AddressSanitizer's when it is there (it names its own entry
// points so), else the C library's. Neither is reached through dlsym, which allocates and
// which the sanitizer's start-up calls before anything could be resolved.
extern "C" void *__interceptor_malloc(size_t) __attribute__((weak));
extern "C" void *__interceptor_calloc(size_t, size_t) __attribute__((weak));
extern "C" void *__interceptor_realloc(void *, size_t) __attribute__((weak));
extern "C" void __interceptor_free(void *) __attribute__((weak));
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);

namespace faults {

namespace {

void *RealMalloc(size_t bytes) { return __interceptor_malloc ? __interceptor_malloc(bytes) : __libc_malloc(bytes); }
void *RealCalloc(size_t count, size_t size)
{
    return __interceptor_calloc ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}
void *RealRealloc(void *block, size_t bytes)
{
    return __interceptor_realloc ? __interceptor_realloc(block, bytes) : __libc_realloc(block, bytes);
}
void RealFree(void *block) { __interceptor_free ? __interceptor_free(block) : __libc_free(block); }

// As the C library's allocators fail: null, with errno set.
void *OutOfMemory()
{
    errno = ENOMEM;
    return nullptr;
}

void *NewBlock(size_t bytes)
{
    if (ShouldFail(Kind::New)) throw std::bad_alloc();
    void *block = RealMalloc(bytes ? bytes : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

} // namespace

const char *KindName(Kind kind)
{
    switch (kind) {
    case Kind::New: return "operator new";
    case Kind::Malloc: return "malloc";
    case Kind::SysAllocString: return "SysAllocString*";
    case Kind::CoTaskMemAlloc: return "CoTaskMemAlloc";
    }
    return "?";
}

void Arm(Kind kind, unsigned long k) { t_state = {true, kind, k, k, false}; }

Paused::Paused() : m_wasArmed(t_state.armed) { t_state.armed = false; }
Paused::~Paused() { t_state.armed = m_wasArmed; }

bool Disarm()
{
    const bool hit = t_state.hit;
    t_state = {};
    return hit;
}

} // namespace faults

using faults::Kind;
using faults::ShouldFail;

#define INTERPOSED extern "C" __attribute__((visibility("default")))

INTERPOSED void *malloc(size_t bytes)
{
    if (ShouldFail(Kind::Malloc)) return faults::OutOfMemory();
    return faults::RealMalloc(bytes);
}

INTERPOSED void *calloc(size_t count, size_t size)
{
    if (ShouldFail(Kind::Malloc)) return faults::OutOfMemory();
    return faults::RealCalloc(count, size);
}

INTERPOSED void *realloc(void *block, size_t bytes)
{
    if (ShouldFail(Kind::Malloc)) return faults::OutOfMemory();
    return faults::RealRealloc(block, bytes);
}

INTERPOSED void free(void *block) { faults::RealFree(block); }

INTERPOSED BSTR SysAllocString(const OLECHAR *text)
{
    static const auto real = faults::Next<BSTR (*)(const OLECHAR *)>("SysAllocString");
    return ShouldFail(Kind::SysAllocString) ? nullptr : real(text);
}

INTERPOSED BSTR SysAllocStringLen(const OLECHAR *text, UINT length)
{
    static const auto real = faults::Next<BSTR (*)(const OLECHAR *, UINT)>("SysAllocStringLen");
    return ShouldFail(Kind::SysAllocString) ? nullptr : real(text, length);
}

INTERPOSED BSTR SysAllocStringByteLen(LPCSTR text, UINT length)
{
    static const auto real = faults::Next<BSTR (*)(LPCSTR, UINT)>("SysAllocStringByteLen");
    return ShouldFail(Kind::SysAllocString) ? nullptr : real(text, length);
}

INTERPOSED INT SysReAllocString(BSTR *text, const OLECHAR *with)
{
    static const auto real = faults::Next<INT (*)(BSTR *, const OLECHAR *)>("SysReAllocString");
    return ShouldFail(Kind::SysAllocString) ? FALSE : real(text, with);
}

INTERPOSED INT SysReAllocStringLen(BSTR *text, const OLECHAR *with, UINT length)
{
    static const auto real = faults::Next<INT (*)(BSTR *, const OLECHAR *, UINT)>("SysReAllocStringLen");
    return ShouldFail(Kind::SysAllocString) ? FALSE : real(text, with, length);
}

INTERPOSED LPVOID CoTaskMemAlloc(SIZE_T bytes)
{
    static const auto real = faults::Next<LPVOID (*)(SIZE_T)>("CoTaskMemAlloc");
    return ShouldFail(Kind::CoTaskMemAlloc) ? nullptr : real(bytes);
}

INTERPOSED LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes)
{
    static const auto real = faults::Next<LPVOID (*)(LPVOID, SIZE_T)>("CoTaskMemRealloc");
    return ShouldFail(Kind::CoTaskMemAlloc) ? nullptr : real(block, bytes);
}

// operator new and delete, all on the real malloc and free, so that what one allocates the
// other frees whichever allocator lies underneath.
__attribute__((visibility("default"))) void *operator new(size_t bytes) { return faults::NewBlock(bytes); }
__attribute__((visibility("default"))) void *operator new[](size_t bytes) { return faults::NewBlock(bytes); }
__attribute__((visibility("default"))) void *operator new(size_t bytes, const std::nothrow_t &) noexcept
{
    try {
        return faults::NewBlock(bytes);
    } catch (...) {
        return nullptr;
    }
}
__attribute__((visibility("default"))) void *operator new[](size_t bytes, const std::nothrow_t &) noexcept
{
    return operator new(bytes, std::nothrow);
}
__attribute__((visibility("default"))) void operator delete(void *block) noexcept { free(block); }
__attribute__((visibility("default"))) void operator delete[](void *block) noexcept { free(block); }
__attribute__((visibility("default"))) void operator delete(void *block, size_t) noexcept { free(block); }
__attribute__((visibility("default"))) void operator delete[](void *block, size_t) noexcept { free(block); }
__attribute__((visibility("default"))) void operator delete(void *block, const std::nothrow_t &) noexcept
{
    free(block);
}
__attribute__((visibility("default"))) void operator delete[](void *block, const std::nothrow_t &) noexcept
{
    free(block);
}
