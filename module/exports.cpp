// The module's four exports. The proxy/stub part answers first for its own class objects
// and its own hold on the module.
#include "module/plugin_base_module.h"
#include "kit/proxy_stub.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    // The system's proxy part writes through the out pointer without testing it.
    if (!ppv) return E_POINTER;
    if (PrxDllGetClassObject(rclsid, riid, ppv) == S_OK) return S_OK;
    return theModule.DllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow()
{
    HRESULT hr = PrxDllCanUnloadNow();
    if (hr != S_OK) return hr;
    return theModule.DllCanUnloadNow();
}

STDAPI DllRegisterServer() { return theModule.DllRegisterServer(); }

STDAPI DllUnregisterServer() { return theModule.DllUnregisterServer(); }
