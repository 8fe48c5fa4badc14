#include "kit/object_map.h"

#include "kit/base_module.h"

CAtlComModule::CAtlComModule(std::span<kit::ClassTableEntry> classTable) noexcept : m_entries(classTable)
{
    if (FAILED(m_csObjMap.Init())) {
        CAtlBaseModule::m_bInitFailed = true;
        return;
    }
    cbSize = sizeof(CAtlComModule);
}

CAtlComModule::~CAtlComModule() { Term(); }

HRESULT CAtlComModule::CachedClassObject(kit::ClassTableEntry &entry, IUnknown **classObject) noexcept
{
    *classObject = entry.pCF.load(std::memory_order_acquire);
    if (*classObject) return S_OK;
    kit::ScopedLock lock(m_csObjMap);
    // Another thread may have made it while this one waited for the lock.
    *classObject = entry.pCF.load(std::memory_order_acquire);
    if (*classObject) return S_OK;
    IUnknown *made = nullptr;
    HRESULT hr = entry.pfnGetClassObject(reinterpret_cast<void *>(entry.pfnCreateInstance), IID_IUnknown,
                                         reinterpret_cast<void **>(&made));
    if (FAILED(hr)) return hr;
    if (!made) return CLASS_E_CLASSNOTAVAILABLE;
    entry.pCF.store(made, std::memory_order_release);
    *classObject = made;
    return S_OK;
}

HRESULT CAtlComModule::GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv) noexcept
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsInitialized()) return E_UNEXPECTED;
    for (kit::ClassTableEntry &entry : m_entries) {
        if (!entry.pfnGetClassObject || !IsEqualCLSID(rclsid, *entry.pclsid)) continue;
        IUnknown *classObject = nullptr;
        HRESULT hr = CachedClassObject(entry, &classObject);
        if (FAILED(hr)) return hr;
        hr = classObject->QueryInterface(riid, ppv);
        // A query that claims success without an object would hand the caller nothing.
        if (SUCCEEDED(hr) && !*ppv) hr = CLASS_E_CLASSNOTAVAILABLE;
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

void CAtlComModule::ObjectMain(bool bStarting) noexcept
{
    for (kit::ClassTableEntry &entry : m_entries)
        if (entry.pfnObjectMain) entry.pfnObjectMain(bStarting);
}

void CAtlComModule::Term() noexcept
{
    if (!IsInitialized()) return;
    for (kit::ClassTableEntry &entry : m_entries)
        if (IUnknown *classObject = entry.pCF.exchange(nullptr)) classObject->Release();
    m_csObjMap.Term();
    cbSize = 0;
}
