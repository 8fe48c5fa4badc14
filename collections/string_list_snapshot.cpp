#include "collections/string_list_snapshot.h"

#include "collections/error_origin.h"
#include "collections/text_enumerator.h"
#include "kit/com_boundary.h"
#include "kit/com_ptr.h"

#include <boost/make_shared.hpp>

namespace collections {

kit::InterfaceTable CZRStringListSnapshot::InterfaceTable() noexcept
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRStringListSnapshot, IZRStringList>(IID_IZRStringList),
        kit::Serve<CZRStringListSnapshot, IZRStringListItems>(IID_IZRStringListItems),
        kit::Serve<CZRStringListSnapshot, IZRStringListItems>(IID_IDispatch),
        kit::Serve<CZRStringListSnapshot, ISupportErrorInfo>(IID_ISupportErrorInfo),
    };
    return entries;
}

HRESULT CZRStringListSnapshot::Create(const TextItems &items, IZRStringList **list)
{
    *list = nullptr;
    CComObject<CZRStringListSnapshot> *created = nullptr;
    ZRPB_RETURN_IF_FAILED(CComObject<CZRStringListSnapshot>::CreateInstance(&created));
    // Held from here on, so a failed copy destroys the half-filled snapshot.
    kit::ComPtr<CComObject<CZRStringListSnapshot>> holder(created);
    created->m_items = boost::make_shared<const TextItems>(items);
    *list = holder.Detach();
    return S_OK;
}

STDMETHODIMP CZRStringListSnapshot::GetCount(LONG *count)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringList, __func__), [&] { return CountOut(m_items->size(), count); });
}

STDMETHODIMP CZRStringListSnapshot::GetItem(LONG index, BSTR *item)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringList, __func__), [&] { return ItemOut(*m_items, index, item); });
}

STDMETHODIMP CZRStringListSnapshot::get_Count(LONG *count)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringListItems, "Count"),
                            [&] { return CountOut(m_items->size(), count); });
}

STDMETHODIMP CZRStringListSnapshot::get_Item(LONG index, BSTR *text)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringListItems, "Item"),
                            [&] { return ItemOut(*m_items, index, text); });
}

STDMETHODIMP CZRStringListSnapshot::_NewEnum(IUnknown **texts)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringListItems, "_NewEnum"), [&]() -> HRESULT {
        if (!texts) return E_POINTER;
        return CZRTextEnumerator::Create(m_items, 0, texts);
    });
}

} // namespace collections
