// CZRStringMap: the free-threaded string map. Its builder face extends the reading face, so
// one pointer serves whoever fills the map and whoever reads it afterwards.
#pragma once

#include "collections/text_pairs.h"
#include "kit/co_class.h"
#include "kit/com_object.h"
#include "kit/interface_map.h"
#include "kit/object_root.h"

#include <ZRCollections.h>

namespace collections {

class CZRStringMap : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CZRStringMap, &CLSID_ZRStringMap>,
                     public IZRStringMapBuilder {
public:
    static kit::InterfaceTable InterfaceTable() noexcept;

    // IZRStringMap
    STDMETHOD(GetCount)(LONG *count) override;
    STDMETHOD(GetKey)(LONG index, BSTR *key) override;
    STDMETHOD(GetValue)(BSTR key, BSTR *value) override;
    // IZRStringMapBuilder
    STDMETHOD(Add)(BSTR key, BSTR value) override;

private:
    TextPairs m_pairs;
};

} // namespace collections
