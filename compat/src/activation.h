// What the COM activation functions share: the calling thread's apartment state, the
// process's table of registered class objects and its cache of in-process servers.
#pragma once

#include <windows.h>

namespace wincompat::activation {

// True when the thread entered an apartment, or when any thread of the process is in the
// multithreaded apartment (which the other threads then join implicitly, as on Windows).
bool ComUsableOnThisThread();

// S_FALSE when no class object of the class is registered for the context.
HRESULT GetRegisteredClassObject(REFCLSID clsid, DWORD context, REFIID iid, void **object);

// The class object from the module that HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names.
HRESULT GetInprocServerClassObject(REFCLSID clsid, REFIID iid, void **object);

} // namespace wincompat::activation
