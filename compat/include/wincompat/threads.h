// Threads of the process: CreateThread starts one on a thread procedure, and a thread of a
// module that must not outlive its code ends with FreeLibraryAndExitThread, which lets go of
// the module only once nothing of the thread runs in it any more.
#pragma once

#include "waits.h"

typedef DWORD(WINAPI *LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

// dwCreationFlags must be 0 and dwStackSize 0 or a size the system accepts. The handle is
// signalled once the thread has ended; CloseHandle lets go of it, and the thread runs on.
STDAPI_(HANDLE) CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                             LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                             LPDWORD lpThreadId);

// Ends a thread made by CreateThread: its frames are left (their destructors run, while the
// module is still there), then FreeLibrary(hLibModule) runs in this library's own frame at the
// bottom of the thread, which returns into nothing of the module. Called on any other thread
// it frees the module and ends that thread.
STDAPI_(void) FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode);
