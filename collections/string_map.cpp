#include "collections/string_map.h"

#include "collections/bstr_text.h"
#include "collections/error_origin.h"
#include "collections/key_or_index.h"
#include "collections/text_enumerator.h"
#include "kit/com_boundary.h"
#include "collections/text_items.h"

#include <boost/make_shared.hpp>

namespace collections {

kit::InterfaceTable CZRStringMap::InterfaceTable() noexcept
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRStringMap, IZRStringMapBuilder>(IID_IZRStringMapBuilder),
        kit::Serve<CZRStringMap, IZRStringMapBuilder>(IID_IZRStringMap),
        kit::Serve<CZRStringMap, IZRStringMapItems>(IID_IZRStringMapItems),
        kit::Serve<CZRStringMap, IZRStringMapItems>(IID_IDispatch),
        kit::Serve<CZRStringMap, ISupportErrorInfo>(IID_ISupportErrorInfo),
    };
    return entries;
}

STDMETHODIMP CZRStringMap::GetCount(LONG *count)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringMap, __func__), [&] {
        ObjectLock lock(this);
        return CountOut(m_pairs.Count(), count);
    });
}

STDMETHODIMP CZRStringMap::GetKey(LONG index, BSTR *key)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringMap, __func__), [&]() -> HRESULT {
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
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringMap, __func__), [&]() -> HRESULT {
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
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringMapBuilder, __func__), [&]() -> HRESULT {
        kit::WString newKey = TextOf(key);
        kit::WString newValue = TextOf(value);
        ObjectLock lock(this);
        if (m_pairs.Count() >= kMaxCount && !m_pairs.Find(newKey)) return E_OUTOFMEMORY;
        m_pairs.Set(std::move(newKey), std::move(newValue));
        return S_OK;
    });
}

STDMETHODIMP CZRStringMap::get_Count(LONG *count)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringMapItems, "Count"), [&] {
        ObjectLock lock(this);
        return CountOut(m_pairs.Count(), count);
    });
}

STDMETHODIMP CZRStringMap::get_Item(VARIANT keyOrIndex, BSTR *text)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringMapItems, "Item"), [&]() -> HRESULT {
        if (!text) return E_POINTER;
        *text = nullptr;
        KeyOrIndex wanted;
        ZRPB_RETURN_IF_FAILED(ReadKeyOrIndex(keyOrIndex, wanted));
        ObjectLock lock(this);
        if (!wanted.isKey) {
            if (!IsIndexIn(wanted.index, m_pairs.Count())) return E_INVALIDARG;
            CopyOut(m_pairs.ValueAt(static_cast<size_t>(wanted.index)), text);
            return S_OK;
        }
        // As GetValue: a missing key gives an empty text and S_FALSE.
        const kit::WString *found = m_pairs.Find(wanted.key);
        CopyOut(found ? *found : kit::WString(), text);
        return found ? S_OK : S_FALSE;
    });
}

STDMETHODIMP CZRStringMap::get_Key(LONG index, BSTR *key)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringMapItems, "Key"), [&]() -> HRESULT {
        if (!key) return E_POINTER;
        *key = nullptr;
        ObjectLock lock(this);
        if (!IsIndexIn(index, m_pairs.Count())) return E_INVALIDARG;
        CopyOut(m_pairs.KeyAt(static_cast<size_t>(index)), key);
        return S_OK;
    });
}

STDMETHODIMP CZRStringMap::_NewEnum(IUnknown **keys)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IZRStringMapItems, "_NewEnum"), [&]() -> HRESULT {
        if (!keys) return E_POINTER;
        *keys = nullptr;
        auto texts = boost::make_shared<TextItems>();
        {
            ObjectLock lock(this);
            texts->reserve(m_pairs.Count());
            for (size_t i = 0; i < m_pairs.Count(); ++i) texts->push_back(m_pairs.KeyAt(i));
        }
        return CZRTextEnumerator::Create(std::move(texts), 0, keys);
    });
}

} // namespace collections
