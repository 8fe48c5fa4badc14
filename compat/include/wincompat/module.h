// Modules: shared objects loaded with dlopen. A module handle is the dlopen handle; the
// executable's handle is that of dlopen(NULL).
#pragma once

#include "oaidl.h"

STDAPI_(HMODULE) LoadLibraryW(LPCWSTR lpLibFileName);
STDAPI_(HMODULE) LoadLibraryA(LPCSTR lpLibFileName);
// Only the search flags below are taken (the dynamic loader decides where a module's
// dependencies come from: its RUNPATH, then the system's folders), and only with a full path;
// any other flag, or hFile, gives ERROR_INVALID_PARAMETER.
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000
STDAPI_(HMODULE) LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
STDAPI_(FARPROC) GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
STDAPI_(BOOL) FreeLibrary(HMODULE hLibModule);

// The reasons a module's entry point is called with. A posix module has no entry point of its
// own; a module that keeps one for both builds calls it with DLL_PROCESS_ATTACH from a static
// constructor.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// Only the executable (NULL) and the file names of modules already loaded are known.
STDAPI_(HMODULE) GetModuleHandleW(LPCWSTR lpModuleName);
STDAPI_(BOOL) GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE *phModule);
// When the path does not fit, nSize - 1 units and a NUL are copied, nSize is returned and the
// last error is ERROR_INSUFFICIENT_BUFFER.
STDAPI_(DWORD) GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
STDAPI_(DWORD) GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
