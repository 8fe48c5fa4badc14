#include "registration/plugin_info_enumerator.h"

#include "kit/com_boundary.h"
#include "registration/error_origin.h"
#include "registration/sort_order.h"

#include <algorithm>
#include <new>

kit::InterfaceTable CZRPBPluginInfoEnumerator::InterfaceTable() noexcept
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRPBPluginInfoEnumerator, IZRPBPluginInfoEnumerator>(IID_IZRPBPluginInfoEnumerator),
        kit::Serve<CZRPBPluginInfoEnumerator, IZRPBPluginInfoEnumerator>(IID_IDispatch),
        kit::Serve<CZRPBPluginInfoEnumerator, ISupportErrorInfo>(IID_ISupportErrorInfo),
    };
    return entries;
}

STDMETHODIMP CZRPBPluginInfoEnumerator::MoveNext(VARIANT_BOOL *more)
{
    return kit::ComBoundary(ModuleOrigin(IID_IZRPBPluginInfoEnumerator, __func__), [&] {
        ObjectLock lock(this);
        return CZRPBPluginInfoEnum::MoveNext(more);
    });
}

STDMETHODIMP CZRPBPluginInfoEnumerator::GetCurrent(IZRPBPluginInfo **current)
{
    return kit::ComBoundary(ModuleOrigin(IID_IZRPBPluginInfoEnumerator, __func__), [&] {
        ObjectLock lock(this);
        return CZRPBPluginInfoEnum::GetCurrent(current);
    });
}

namespace {

// An item that cannot tell its sort order sorts as one without; but one that ran out of
// memory telling it would be listed out of place, so that failure travels on as the list's own.
LONG SortKeyOf(IZRPBPluginInfo *item)
{
    LONG order = UnsortedOrder;
    if (item->GetSortOrder(&order) == E_OUTOFMEMORY) throw std::bad_alloc();
    return order;
}

} // namespace

void CZRPBPluginInfoEnumerator::InsertSorted(IZRPBPluginInfo *item)
{
    ObjectLock lock(this);
    const LONG key = SortKeyOf(item);
    auto position = std::upper_bound(m_items.begin(), m_items.end(), key,
                                     [](LONG newKey, IZRPBPluginInfo *present) { return SortsBefore(newKey, SortKeyOf(present)); });
    // The slot first, then the copy into it: a list that cannot grow raises before any
    // reference is taken.
    auto slot = m_items.insert(position, nullptr);
    _CopyInterface<IZRPBPluginInfo>::copy(&*slot, &item);
    Restart();
}

void CZRPBPluginInfoEnumerator::Reserve(size_t count)
{
    ObjectLock lock(this);
    m_items.reserve(m_items.size() + count);
    Restart();
}

void CZRPBPluginInfoEnumerator::Append(IZRPBPluginInfo *item)
{
    ObjectLock lock(this);
    m_items.push_back(nullptr);
    _CopyInterface<IZRPBPluginInfo>::copy(&m_items.back(), &item);
    Restart();
}
