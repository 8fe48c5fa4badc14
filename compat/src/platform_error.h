// Helpers for reporting failures the Windows way: a Win32 code in the thread's last error,
// and no C++ exception across an exported function.
#pragma once

#include <windows.h>

#include <new>
#include <string>

namespace wincompat {

// The Win32 code closest to an errno value from a file-system call.
DWORD Win32ErrorFromErrno(int error);

// ENOENT means a missing file when the folder exists and a missing path otherwise, as the
// two codes differ on Windows.
DWORD NotFoundError(const std::string &path);

// The Win32 code for errno after a failed call on `path`.
DWORD FileError(int error, const std::string &path);

inline BOOL FailWith(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Runs an exported function's body; an exception that escapes it becomes `onFailure` with a
// last error, since no exception may leave the platform's C interface.
template <class R, class F> R Guarded(R onFailure, F &&body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
    }
    return onFailure;
}

} // namespace wincompat
