// CZRStringList: the free-threaded string list. Clients fill it through the dual builder
// face (scripting clients through IDispatch from the registered type library) and may read it
// in place through IZRStringList, or take a fixed copy with GetList.
#pragma once

#include "collections/text_items.h"
#include "kit/co_class.h"
#include "kit/com_object.h"
#include "kit/dispatch_impl.h"
#include "kit/error_info.h"
#include "kit/interface_map.h"
#include "kit/object_root.h"

#include <ZRCollections.h>

namespace collections {

class CZRStringList : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CZRStringList, &CLSID_ZRStringList>,
                      public IDispatchImpl<IZRStringListBuilder, &IID_IZRStringListBuilder, &LIBID_ZRCollectionsLib, 1, 0>,
                      public IZRStringList,
                      public IDispatchImpl<IZRStringListItems, &IID_IZRStringListItems, &LIBID_ZRCollectionsLib, 1, 0>,
                      public kit::SupportErrorInfoImpl<&IID_IZRStringListBuilder, &IID_IZRStringList,
                                                       &IID_IZRStringListItems> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept;

    // Both faces have a GetCount of the same shape; this one serves both.
    STDMETHOD(GetCount)(LONG *count) override;
    // IZRStringList
    STDMETHOD(GetItem)(LONG index, BSTR *item) override;
    // IZRStringListBuilder
    STDMETHOD(Add)(BSTR text) override;
    STDMETHOD(Insert)(LONG index, BSTR text) override;
    STDMETHOD(Remove)(LONG index) override;
    STDMETHOD(GetList)(IZRStringList **list) override;
    // IZRStringListItems (IDispatch stays the builder's)
    STDMETHOD(get_Count)(LONG *count) override;
    STDMETHOD(get_Item)(LONG index, BSTR *text) override;
    STDMETHOD(_NewEnum)(IUnknown **texts) override;

private:
    TextItems m_items;
};

} // namespace collections
