#include "collections/string_list.h"

#include "kit/com_boundary.h"
#include "collections/error_origin.h"
#include "collections/string_list_snapshot.h"
#include "collections/text_enumerator.h"

#include <boost/make_shared.hpp>

namespace collections {

kit::InterfaceTable CZRStringList::InterfaceTable() noexcept
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRStringList, IZRStringListBuilder>(IID_IZRStringListBuilder),
        kit::Serve<CZRStringList, IZRStringListBuilder>(IID_IDispatch),
        kit::Serve<CZRStringList, IZRStringList>(IID_IZRStringList),
        kit::Serve<CZRStringList, IZRStringListItems>(IID_IZRStringListItems),
        kit::Serve<CZRStringList, ISupportErrorInfo>(IID_ISupportErrorInfo),
    };
    return entries;
}

STDMETHODIMP CZRStringList::GetCount(LONG *count)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringListBuilder, __func__), [&] {
        ObjectLock lock(this);
        return CountOut(m_items.size(), count);
    });
}

STDMETHODIMP CZRStringList::GetItem(LONG index, BSTR *item)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringList, __func__), [&] {
        ObjectLock lock(this);
        return ItemOut(m_items, index, item);
    });
}

STDMETHODIMP CZRStringList::Add(BSTR text)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringListBuilder, __func__), [&]() -> HRESULT {
        kit::WString added = TextOf(text);
        ObjectLock lock(this);
        if (m_items.size() >= kMaxCount) return E_OUTOFMEMORY;
        m_items.push_back(std::move(added));
        return S_OK;
    });
}

STDMETHODIMP CZRStringList::Insert(LONG index, BSTR text)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringListBuilder, __func__), [&]() -> HRESULT {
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
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringListBuilder, __func__), [&]() -> HRESULT {
        ObjectLock lock(this);
        if (!IsIndexIn(index, m_items.size())) return E_INVALIDARG;
        m_items.erase(m_items.begin() + index);
        return S_OK;
    });
}

STDMETHODIMP CZRStringList::GetList(IZRStringList **list)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringListBuilder, __func__), [&]() -> HRESULT {
        if (!list) return E_POINTER;
        ObjectLock lock(this);
        return CZRStringListSnapshot::Create(m_items, list);
    });
}

STDMETHODIMP CZRStringList::get_Count(LONG *count)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringListItems, "Count"), [&] {
        ObjectLock lock(this);
        return CountOut(m_items.size(), count);
    });
}

STDMETHODIMP CZRStringList::get_Item(LONG index, BSTR *text)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringListItems, "Item"), [&] {
        ObjectLock lock(this);
        return ItemOut(m_items, index, text);
    });
}

STDMETHODIMP CZRStringList::_NewEnum(IUnknown **texts)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringListItems, "_NewEnum"), [&]() -> HRESULT {
        if (!texts) return E_POINTER;
        *texts = nullptr;
        boost::shared_ptr<const TextItems> copy;
        {
            ObjectLock lock(this);
            copy = boost::make_shared<const TextItems>(m_items);
        }
        return CZRTextEnumerator::Create(std::move(copy), 0, texts);
    });
}

} // namespace collections
