// kit::CriticalSection (re-entrant, created with spin count 0) and kit::ScopedLock, the
// scope-bound holder through which every lock of the project is taken.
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
