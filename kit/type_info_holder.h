// CComTypeInfoHolder: the type information of one dispatch interface, loaded from the
// registered type library on first use and kept until the module terminates.
#pragma once

#include "kit/platform.h"

#include <atomic>

class CComTypeInfoHolder {
public:
    constexpr CComTypeInfoHolder(const IID *iid, const GUID *libid, WORD major, WORD minor) noexcept
        : m_pguid(iid), m_plibid(libid), m_wMajor(major), m_wMinor(minor)
    {
    }
    CComTypeInfoHolder(const CComTypeInfoHolder &) = delete;
    CComTypeInfoHolder &operator=(const CComTypeInfoHolder &) = delete;

    // The interface's type information with a new reference; the loading failure otherwise.
    HRESULT GetTI(LCID lcid, ITypeInfo **ppInfo) noexcept;

    // The IDispatch methods, served from the type information. instance is the interface
    // described by it, on which Invoke calls the member.
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo **pptinfo) noexcept;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgdispid) noexcept;
    HRESULT Invoke(IDispatch *instance, DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags,
                   DISPPARAMS *pdispparams, VARIANT *pvarResult, EXCEPINFO *pexcepinfo, UINT *puArgErr) noexcept;

    // A VT_UNKNOWN result of Invoke becomes VT_DISPATCH when its object answers IDispatch.
    static void OfferDispatch(VARIANT &result) noexcept;

private:
    HRESULT Load(LCID lcid) noexcept;
    static void Cleanup(DWORD_PTR holder);

    const IID *m_pguid;
    const GUID *m_plibid;
    WORD m_wMajor;
    WORD m_wMinor;
    // Written once under the module's static-data lock; read without it.
    std::atomic<ITypeInfo *> m_pInfo{nullptr};
};
