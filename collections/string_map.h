// CZRStringMap: the free-threaded string map. Its builder face extends the reading face, so
// one pointer serves whoever fills the map and whoever reads it afterwards. Late-bound
// clients read it through IZRStringMapItems, its IDispatch.
#pragma once

#include "collections/text_pairs.h"
#include "kit/co_class.h"
#include "kit/com_object.h"
#include "kit/dispatch_impl.h"
#include "kit/error_info.h"
#include "kit/interface_map.h"
#include "kit/object_root.h"

#include <ZRCollections.h>

namespace collections {

class CZRStringMap : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CZRStringMap, &CLSID_ZRStringMap>,
                     public IZRStringMapBuilder,
                     public IDispatchImpl<IZRStringMapItems, &IID_IZRStringMapItems, &LIBID_ZRCollectionsLib, 1, 0>,
                     public kit::SupportErrorInfoImpl<&IID_IZRStringMap, &IID_IZRStringMapBuilder,
                                                      &IID_IZRStringMapItems> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept;

    // IZRStringMap
    STDMETHOD(GetCount)(LONG *count) override;
    STDMETHOD(GetKey)(LONG index, BSTR *key) override;
    STDMETHOD(GetValue)(BSTR key, BSTR *value) override;
    // IZRStringMapBuilder
    STDMETHOD(Add)(BSTR key, BSTR value) override;
    // IZRStringMapItems, what late-bound clients read
    STDMETHOD(get_Count)(LONG *count) override;
    STDMETHOD(get_Item)(VARIANT keyOrIndex, BSTR *text) override;
    STDMETHOD(get_Key)(LONG index, BSTR *key) override;
    STDMETHOD(_NewEnum)(IUnknown **keys) override;

private:
    TextPairs m_pairs;
};

} // namespace collections
