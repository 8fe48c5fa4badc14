// CZRTextEnumerator: the IEnumVARIANT that a collection's _NewEnum hands out: the texts of a
// list, or the keys of a map, as they were when it was made, each as a BSTR variant. Clones
// share the texts and copy the position.
#pragma once

#include "collections/text_items.h"
#include "kit/com_object.h"
#include "kit/error_info.h"
#include "kit/interface_map.h"
#include "kit/object_root.h"

#include <boost/shared_ptr.hpp>

namespace collections {

class CZRTextEnumerator : public CComObjectRootEx<CComMultiThreadModel>,
                          public IEnumVARIANT,
                          public kit::SupportErrorInfoImpl<&IID_IEnumVARIANT> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept;

    // A new enumerator over texts, at position, with one reference for the caller's out
    // pointer. Raises what allocation raises.
    static HRESULT Create(boost::shared_ptr<const TextItems> texts, size_t position, IUnknown **enumerator);

    STDMETHOD(Next)(ULONG count, VARIANT *items, ULONG *fetched) override;
    STDMETHOD(Skip)(ULONG count) override;
    STDMETHOD(Reset)() override;
    STDMETHOD(Clone)(IEnumVARIANT **enumerator) override;

private:
    boost::shared_ptr<const TextItems> m_texts;
    size_t m_position = 0;
};

} // namespace collections
