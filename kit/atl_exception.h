// CAtlException: the kit's exception, carrying only an HRESULT. The kit's string and
// conversion helpers raise it; the interface boundary turns it back into the HRESULT.
#pragma once

#include "kit/platform.h"

class CAtlException {
public:
    explicit CAtlException(HRESULT hr = E_FAIL) noexcept : m_hr(hr) {}
    operator HRESULT() const noexcept { return m_hr; }
    HRESULT code() const noexcept { return m_hr; }

private:
    HRESULT m_hr;
};

[[noreturn]] inline void AtlThrow(HRESULT hr) { throw CAtlException(hr); }

// The calling thread's last system error as an HRESULT; E_FAIL when the system left none.
inline HRESULT AtlHresultFromLastError() noexcept
{
    DWORD error = GetLastError();
    return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

[[noreturn]] inline void AtlThrowLastWin32() { AtlThrow(AtlHresultFromLastError()); }

#include <new>

// Call only inside a catch block: the HRESULT of the exception being handled. Kit code uses it
// where a class's constructor or hook may raise; the interface boundary of the subsystems has
// its own, which knows their exception types too.
inline HRESULT AtlHresultFromCaughtException() noexcept
{
    try {
        throw;
    } catch (const CAtlException &e) {
        return FAILED(e.code()) ? e.code() : E_UNEXPECTED;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
