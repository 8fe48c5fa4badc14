// IDispatchImpl: serves the IDispatch part of a dual interface T from the registered type
// library LIBID (version major.minor), so late-bound callers reach T's methods.
#pragma once

#include "kit/type_info_holder.h"

template <class T, const IID *piid, const GUID *plibid, WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public T {
public:
    STDMETHOD(GetTypeInfoCount)(UINT *pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo **pptinfo) override
    {
        return _tih.GetTypeInfo(itinfo, lcid, pptinfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgdispid) override
    {
        return _tih.GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
    }
    STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pdispparams,
                      VARIANT *pvarResult, EXCEPINFO *pexcepinfo, UINT *puArgErr) override
    {
        return _tih.Invoke(static_cast<T *>(this), dispidMember, riid, lcid, wFlags, pdispparams, pvarResult,
                           pexcepinfo, puArgErr);
    }

protected:
    ~IDispatchImpl() = default;

    // One per interface and module, shared by all objects that serve it.
    static inline CComTypeInfoHolder _tih{piid, plibid, wMajor, wMinor};
};
