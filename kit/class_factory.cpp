#include "kit/class_factory.h"

#include "kit/atl_module.h"

kit::InterfaceTable CComClassFactory::InterfaceTable() noexcept
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CComClassFactory, IClassFactory>(IID_IClassFactory),
    };
    return entries;
}

HRESULT CComClassFactory::CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppvObj)
{
    if (!ppvObj) return E_POINTER;
    *ppvObj = nullptr;
    // An outer object may only ask for IUnknown; the class's creator then decides whether it
    // supports aggregation at all.
    if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    if (!m_pfnCreateInstance) return E_UNEXPECTED;
    return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
}

HRESULT CComClassFactory::LockServer(BOOL fLock)
{
    if (CAtlModule *module = kit::g_module) {
        if (fLock)
            module->Lock();
        else
            module->Unlock();
    }
    return S_OK;
}
