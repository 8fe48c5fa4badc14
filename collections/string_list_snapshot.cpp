#include "collections/string_list_snapshot.h"

#include "kit/com_boundary.h"
#include "kit/com_ptr.h"

namespace collections {

kit::InterfaceTable CZRStringListSnapshot::InterfaceTable() noexcept
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRStringListSnapshot, IZRStringList>(IID_IZRStringList),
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
    created->m_items = items;
    *list = holder.Detach();
    return S_OK;
}

STDMETHODIMP CZRStringListSnapshot::GetCount(LONG *count)
{
    return kit::ComBoundary([&] { return CountOut(m_items.size(), count); });
}

STDMETHODIMP CZRStringListSnapshot::GetItem(LONG index, BSTR *item)
{
    return kit::ComBoundary([&] { return ItemOut(m_items, index, item); });
}

} // namespace collections
