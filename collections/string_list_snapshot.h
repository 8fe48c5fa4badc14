// CZRStringListSnapshot: what GetList hands out. It holds the texts the list had at that
// moment and never changes afterwards, so later edits of the list do not reach a client that
// is still reading, and its reads need no lock. Late-bound clients read it through
// IZRStringListItems, its IDispatch.
#pragma once

#include "collections/text_items.h"
#include "kit/com_object.h"
#include "kit/dispatch_impl.h"
#include "kit/error_info.h"
#include "kit/interface_map.h"
#include "kit/object_root.h"

#include <ZRCollections.h>

#include <boost/shared_ptr.hpp>

namespace collections {

class CZRStringListSnapshot
    : public CComObjectRootEx<CComMultiThreadModel>,
      public IZRStringList,
      public IDispatchImpl<IZRStringListItems, &IID_IZRStringListItems, &LIBID_ZRCollectionsLib, 1, 0>,
      public kit::SupportErrorInfoImpl<&IID_IZRStringList, &IID_IZRStringListItems> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept;

    // A new snapshot of items with one reference, for the caller's out pointer.
    static HRESULT Create(const TextItems &items, IZRStringList **list);

    STDMETHOD(GetCount)(LONG *count) override;
    STDMETHOD(GetItem)(LONG index, BSTR *item) override;
    // IZRStringListItems, its IDispatch
    STDMETHOD(get_Count)(LONG *count) override;
    STDMETHOD(get_Item)(LONG index, BSTR *text) override;
    STDMETHOD(_NewEnum)(IUnknown **texts) override;

private:
    // Shared with the enumerators it hands out.
    boost::shared_ptr<const TextItems> m_items;
};

} // namespace collections
