// Named events (event.cpp): one object for every process that opens the name. The Windows
// functions of waits.cpp hand a named event's handle to these.
#pragma once

#include <windows.h>

namespace wincompat {

HANDLE CreateNamedEvent(BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
bool IsNamedEvent(HANDLE handle);
BOOL SetNamedEvent(HANDLE hEvent);
BOOL ResetNamedEvent(HANDLE hEvent);
DWORD WaitForNamedEvent(HANDLE hHandle, DWORD dwMilliseconds);

} // namespace wincompat
