#include "collections/string_map.h"

#include "collections/bstr_text.h"
#include "kit/com_boundary.h"
#include "collections/text_items.h"

namespace collections {

kit::InterfaceTable CZRStringMap::InterfaceTable() noexcept
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRStringMap, IZRStringMapBuilder>(IID_IZRStringMapBuilder),
        kit::Serve<CZRStringMap, IZRStringMapBuilder>(IID_IZRStringMap),
    };
    return entries;
}

STDMETHODIMP CZRStringMap::GetCount(LONG *count)
{
    return kit::ComBoundary([&] {
        ObjectLock lock(this);
        return CountOut(m_pairs.Count(), count);
    });
}

STDMETHODIMP CZRStringMap::GetKey(LONG index, BSTR *key)
{
    return kit::ComBoundary([&]() -> HRESULT {
        if (!key) return E_POINTER;
        *key = nullptr;
        ObjectLock lock(this);
        if (!IsIndexIn(index, m_pairs.Count())) return E_INVALIDARG;
        CopyOut(m_pairs.KeyAt(static_cast<size_t>(index)), key);
        return S_OK;
    });
}

STDMETHODIMP CZRStringMap::GetValue(BSTR key, BSTR *value)
{
    return kit::ComBoundary([&]() -> HRESULT {
        if (!value) return E_POINTER;
        *value = nullptr;
        kit::WString wanted = TextOf(key);
        ObjectLock lock(this);
        const kit::WString *found = m_pairs.Find(wanted);
        // A missing key still hands out a string, so callers that ignore S_FALSE read "".
        CopyOut(found ? *found : kit::WString(), value);
        return found ? S_OK : S_FALSE;
    });
}

STDMETHODIMP CZRStringMap::Add(BSTR key, BSTR value)
{
    return kit::ComBoundary([&]() -> HRESULT {
        kit::WString newKey = TextOf(key);
        kit::WString newValue = TextOf(value);
        ObjectLock lock(this);
        if (m_pairs.Count() >= kMaxCount && !m_pairs.Find(newKey)) return E_OUTOFMEMORY;
        m_pairs.Set(std::move(newKey), std::move(newValue));
        return S_OK;
    });
}

} // namespace collections
