// CZRStringListSnapshot: what GetList hands out. It holds the texts the list had at that
// moment and never changes afterwards, so later edits of the list do not reach a client that
// is still reading, and its reads need no lock.
#pragma once

#include "collections/text_items.h"
#include "kit/com_object.h"
#include "kit/interface_map.h"
#include "kit/object_root.h"

#include <ZRCollections.h>

namespace collections {

class CZRStringListSnapshot : public CComObjectRootEx<CComMultiThreadModel>, public IZRStringList {
public:
    static kit::InterfaceTable InterfaceTable() noexcept;

    // A new snapshot of items with one reference, for the caller's out pointer.
    static HRESULT Create(const TextItems &items, IZRStringList **list);

    STDMETHOD(GetCount)(LONG *count) override;
    STDMETHOD(GetItem)(LONG index, BSTR *item) override;

private:
    TextItems m_items;
};

} // namespace collections
