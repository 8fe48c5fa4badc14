#include "collections/string_list.h"

#include "kit/com_boundary.h"
#include "collections/string_list_snapshot.h"

namespace collections {

kit::InterfaceTable CZRStringList::InterfaceTable() noexcept
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRStringList, IZRStringListBuilder>(IID_IZRStringListBuilder),
        kit::Serve<CZRStringList, IZRStringListBuilder>(IID_IDispatch),
        kit::Serve<CZRStringList, IZRStringList>(IID_IZRStringList),
    };
    return entries;
}

STDMETHODIMP CZRStringList::GetCount(LONG *count)
{
    return kit::ComBoundary([&] {
        ObjectLock lock(this);
        return CountOut(m_items.size(), count);
    });
}

STDMETHODIMP CZRStringList::GetItem(LONG index, BSTR *item)
{
    return kit::ComBoundary([&] {
        ObjectLock lock(this);
        return ItemOut(m_items, index, item);
    });
}

STDMETHODIMP CZRStringList::Add(BSTR text)
{
    return kit::ComBoundary([&]() -> HRESULT {
        kit::WString added = TextOf(text);
        ObjectLock lock(this);
        if (m_items.size() >= kMaxCount) return E_OUTOFMEMORY;
        m_items.push_back(std::move(added));
        return S_OK;
    });
}

STDMETHODIMP CZRStringList::Insert(LONG index, BSTR text)
{
    return kit::ComBoundary([&]() -> HRESULT {
        kit::WString inserted = TextOf(text);
        ObjectLock lock(this);
        // Inserting at the count appends.
        if (!IsIndexIn(index, m_items.size() + 1)) return E_INVALIDARG;
        if (m_items.size() >= kMaxCount) return E_OUTOFMEMORY;
        m_items.insert(m_items.begin() + index, std::move(inserted));
        return S_OK;
    });
}

STDMETHODIMP CZRStringList::Remove(LONG index)
{
    return kit::ComBoundary([&]() -> HRESULT {
        ObjectLock lock(this);
        if (!IsIndexIn(index, m_items.size())) return E_INVALIDARG;
        m_items.erase(m_items.begin() + index);
        return S_OK;
    });
}

STDMETHODIMP CZRStringList::GetList(IZRStringList **list)
{
    return kit::ComBoundary([&]() -> HRESULT {
        if (!list) return E_POINTER;
        ObjectLock lock(this);
        return CZRStringListSnapshot::Create(m_items, list);
    });
}

} // namespace collections
