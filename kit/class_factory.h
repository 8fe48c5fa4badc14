// CComClassFactory: the class object of a creatable class. It creates instances through the
// class's creator, which the class table hands it when it is made (SetVoid), and keeps the
// module loaded on a client's request (LockServer).
#pragma once

#include "kit/creator.h"
#include "kit/interface_map.h"
#include "kit/object_root.h"

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept;

    void SetVoid(void *pv) noexcept { m_pfnCreateInstance = reinterpret_cast<kit::CreatorFunc *>(pv); }

    STDMETHOD(CreateInstance)(IUnknown *pUnkOuter, REFIID riid, void **ppvObj) override;
    STDMETHOD(LockServer)(BOOL fLock) override;

private:
    kit::CreatorFunc *m_pfnCreateInstance = nullptr;
};
