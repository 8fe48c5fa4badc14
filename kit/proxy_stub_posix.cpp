#include "kit/proxy_stub.h"

// No interface is marshalled on posix: the part has no class objects, nothing to register,
// and never keeps the module loaded.
EXTERN_C HRESULT STDAPICALLTYPE PrxDllGetClassObject(REFCLSID, REFIID, LPVOID *ppv)
{
    if (ppv) *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}
EXTERN_C HRESULT STDAPICALLTYPE PrxDllCanUnloadNow() { return S_OK; }
EXTERN_C HRESULT STDAPICALLTYPE PrxDllRegisterServer() { return S_OK; }
EXTERN_C HRESULT STDAPICALLTYPE PrxDllUnregisterServer() { return S_OK; }
EXTERN_C BOOL WINAPI PrxDllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
