// kit::CriticalSection (re-entrant, created with spin count 0) and kit::ScopedLock, its
// scope-bound holder.
//
// The project has two kinds of lock, and each is taken only through a scope-bound holder:
// - this one, the platform's critical section, for the locks that the COM objects and the
//   module are built around: each object's own lock, the module's lock for static data and
//   type information, the base module's lock, the store's process-wide lock. Those callers may
//   re-enter (an object method calling another under its lock), and the lock's creation can
//   fail, which the module reports as a failed initialisation; CriticalSection gives both.
// - std::mutex (with std::lock_guard or std::unique_lock) for the small internal locks of
//   store/ and install/ that are never re-entered and need no creation step: the writer lock's
//   owner table (which waits on a std::condition_variable, and that pairs with std::mutex), the
//   collected changes of a bulk installation, the count of running installations, the test
//   override of the catalogue path.
#pragma once

#include "kit/atl_exception.h"

namespace kit {

class CriticalSection {
public:
    CriticalSection() noexcept = default;
    CriticalSection(const CriticalSection &) = delete;
    CriticalSection &operator=(const CriticalSection &) = delete;
    ~CriticalSection() { Term(); }

    // Creation can fail (the system reports it as a Win32 error), so it is a step of its own.
    HRESULT Init() noexcept
    {
        if (m_initialized) return S_OK;
        if (!InitializeCriticalSectionAndSpinCount(&m_section, 0)) return AtlHresultFromLastError();
        m_initialized = true;
        return S_OK;
    }
    void Term() noexcept
    {
        if (m_initialized) DeleteCriticalSection(&m_section);
        m_initialized = false;
    }
    bool IsInitialized() const noexcept { return m_initialized; }

    void Lock() noexcept { EnterCriticalSection(&m_section); }
    void Unlock() noexcept { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section{};
    bool m_initialized = false;
};

class [[nodiscard]] ScopedLock {
public:
    explicit ScopedLock(CriticalSection &section) noexcept : m_section(section) { m_section.Lock(); }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;
    ~ScopedLock() { m_section.Unlock(); }

private:
    CriticalSection &m_section;
};

} // namespace kit
