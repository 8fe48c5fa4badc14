// The exported entry points of a module that carries a proxy/stub part (kit/proxy_stub.h), in
// the one order every module of the project follows:
//
// - DllGetClassObject and DllCanUnloadNow ask the proxy/stub part first: it owns the class
//   objects of the interface proxies and a hold of its own on the module.
// - DllRegisterServer writes the module's own entries in the system locale, then the
//   proxy/stub part's. A registration that stopped half-way is undone.
// - DllUnregisterServer removes the module's own entries in the system locale, then the
//   proxy/stub part's.
//
// Module is the module object (a CAtlDllModuleT) and supplies
//
//     HRESULT RegisterEntries(bool registering) noexcept;
//
// which writes its own entries (the class table's scripts and whatever else it registers) or
// removes them in the opposite order, and returns the first failure.
#pragma once

#include "kit/proxy_stub.h"
#include "kit/thread_locale_scope.h"

namespace kit {

template <class Module>
HRESULT GetClassObjectProxyStubFirst(Module &module, REFCLSID clsid, REFIID iid, void **object) noexcept
{
    // The system's proxy/stub code writes through the out pointer without testing it.
    if (!object) return E_POINTER;
    if (PrxDllGetClassObject(clsid, iid, object) == S_OK) return S_OK;
    return module.DllGetClassObject(clsid, iid, object);
}

template <class Module>
HRESULT CanUnloadNowProxyStubFirst(Module &module) noexcept
{
    const HRESULT hr = PrxDllCanUnloadNow();
    return hr == S_OK ? module.DllCanUnloadNow() : hr;
}

template <class Module>
HRESULT UnregisterServerWithProxyStub(Module &module) noexcept
{
    HRESULT hr;
    {
        // Nothing the registrar removes may depend on the locale of whoever runs it.
        const ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
        hr = module.RegisterEntries(false);
    }
    if (FAILED(hr)) return hr;
    // The proxy part's unregistration needs its entries in place to know what to remove.
    hr = PrxDllRegisterServer();
    if (SUCCEEDED(hr)) hr = PrxDllUnregisterServer();
    return hr;
}

template <class Module>
HRESULT RegisterServerWithProxyStub(Module &module) noexcept
{
    HRESULT hr;
    {
        // Nothing the registrar writes may depend on the locale of whoever runs it.
        const ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
        hr = module.RegisterEntries(true);
    }
    if (SUCCEEDED(hr)) hr = PrxDllRegisterServer();
    // A registration that stopped half-way (memory ran out between two keys, say) would leave
    // a server that activation finds only in part: what was written goes again.
    if (FAILED(hr)) UnregisterServerWithProxyStub(module);
    return hr;
}

} // namespace kit
