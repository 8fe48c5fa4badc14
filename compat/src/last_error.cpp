// The last error belongs to the calling thread, as on Windows.
#include <windows.h>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

STDAPI_(DWORD) GetLastError() { return t_lastError; }

STDAPI_(void) SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }
