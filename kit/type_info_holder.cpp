#include "kit/type_info_holder.h"

#include "kit/atl_module.h"
#include "kit/com_ptr.h"

HRESULT CComTypeInfoHolder::Load(LCID lcid) noexcept
{
    if (m_pInfo.load(std::memory_order_acquire)) return S_OK;
    CAtlModule *module = kit::g_module;
    if (!module || !module->IsInitialized()) return E_UNEXPECTED;
    kit::ScopedLock lock(module->m_csStaticDataInitAndTypeInfo);
    if (m_pInfo.load(std::memory_order_acquire)) return S_OK;

    kit::ComPtr<ITypeLib> library;
    HRESULT hr = LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, lcid, &library);
    if (FAILED(hr)) return hr;
    if (!library) return E_UNEXPECTED;
    kit::ComPtr<ITypeInfo> info;
    hr = library->GetTypeInfoOfGuid(*m_pguid, &info);
    if (FAILED(hr)) return hr;
    if (!info) return E_UNEXPECTED;
    // Kept only when its release at termination is assured.
    hr = module->AddTermFunc(&Cleanup, reinterpret_cast<DWORD_PTR>(this));
    if (FAILED(hr)) return hr;
    m_pInfo.store(info.Detach(), std::memory_order_release);
    return S_OK;
}

void CComTypeInfoHolder::Cleanup(DWORD_PTR holder)
{
    auto *self = reinterpret_cast<CComTypeInfoHolder *>(holder);
    kit::ComPtr<ITypeInfo>::Attach(self->m_pInfo.exchange(nullptr)).Reset();
}

HRESULT CComTypeInfoHolder::GetTI(LCID lcid, ITypeInfo **ppInfo) noexcept
{
    if (!ppInfo) return E_POINTER;
    *ppInfo = nullptr;
    HRESULT hr = Load(lcid);
    if (FAILED(hr)) return hr;
    ITypeInfo *info = m_pInfo.load(std::memory_order_acquire);
    info->AddRef();
    *ppInfo = info;
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo **pptinfo) noexcept
{
    if (!pptinfo) return E_POINTER;
    *pptinfo = nullptr;
    // An interface has one type description.
    if (itinfo != 0) return DISP_E_BADINDEX;
    return GetTI(lcid, pptinfo);
}

HRESULT CComTypeInfoHolder::GetIDsOfNames(REFIID, LPOLESTR *rgszNames, UINT cNames, LCID lcid,
                                          DISPID *rgdispid) noexcept
{
    kit::ComPtr<ITypeInfo> info;
    HRESULT hr = GetTI(lcid, &info);
    if (FAILED(hr)) return hr;
    return info->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

HRESULT CComTypeInfoHolder::Invoke(IDispatch *instance, DISPID dispidMember, REFIID, LCID lcid, WORD wFlags,
                                   DISPPARAMS *pdispparams, VARIANT *pvarResult, EXCEPINFO *pexcepinfo,
                                   UINT *puArgErr) noexcept
{
    kit::ComPtr<ITypeInfo> info;
    HRESULT hr = GetTI(lcid, &info);
    if (FAILED(hr)) return hr;
    hr = info->Invoke(instance, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
    if (SUCCEEDED(hr) && pvarResult) OfferDispatch(*pvarResult);
    return hr;
}

// A method declared to return an interface that does not derive from IDispatch (the
// collections' IZRStringMap and IZRStringList) reaches a late-bound caller as VT_UNKNOWN, which
// script engines cannot call into. When the object answers IDispatch, the result becomes that.
void CComTypeInfoHolder::OfferDispatch(VARIANT &result) noexcept
{
    if (V_VT(&result) != VT_UNKNOWN || !V_UNKNOWN(&result)) return;
    kit::ComPtr<IDispatch> dispatch;
    if (FAILED(V_UNKNOWN(&result)->QueryInterface(IID_IDispatch, dispatch.AsOut()))) return;
    VariantClear(&result);
    V_VT(&result) = VT_DISPATCH;
    V_DISPATCH(&result) = dispatch.Detach();
}
