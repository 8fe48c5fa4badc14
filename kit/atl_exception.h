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
