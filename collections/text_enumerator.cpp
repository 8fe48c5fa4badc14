#include "collections/text_enumerator.h"

#include "collections/error_origin.h"
#include "kit/com_boundary.h"
#include "kit/com_ptr.h"

#include <utility>

namespace collections {

kit::InterfaceTable CZRTextEnumerator::InterfaceTable() noexcept
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRTextEnumerator, IEnumVARIANT>(IID_IEnumVARIANT),
        kit::Serve<CZRTextEnumerator, ISupportErrorInfo>(IID_ISupportErrorInfo),
    };
    return entries;
}

HRESULT CZRTextEnumerator::Create(boost::shared_ptr<const TextItems> texts, size_t position, IUnknown **enumerator)
{
    *enumerator = nullptr;
    CComObject<CZRTextEnumerator> *created = nullptr;
    ZRPB_RETURN_IF_FAILED(CComObject<CZRTextEnumerator>::CreateInstance(&created));
    kit::ComPtr<CComObject<CZRTextEnumerator>> holder(created);
    created->m_texts = std::move(texts);
    created->m_position = position;
    *enumerator = static_cast<IEnumVARIANT *>(holder.Detach());
    return S_OK;
}

STDMETHODIMP CZRTextEnumerator::Next(ULONG count, VARIANT *items, ULONG *fetched)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IEnumVARIANT, __func__), [&]() -> HRESULT {
        if (fetched) *fetched = 0;
        if (count == 0) return S_OK;
        if (!items) return E_POINTER;
        // Only a caller asking for one item may leave out the count fetched.
        if (count > 1 && !fetched) return E_INVALIDARG;
        ObjectLock lock(this);
        ULONG given = 0;
        while (given < count && m_position + given < m_texts->size()) {
            VARIANT &item = items[given];
            VariantInit(&item);
            BSTR text = SysAllocStringLen((*m_texts)[m_position + given].data(),
                                          static_cast<UINT>((*m_texts)[m_position + given].size()));
            if (!text) {
                // Nothing is handed out by a failed call.
                for (ULONG i = 0; i < given; ++i) VariantClear(&items[i]);
                return E_OUTOFMEMORY;
            }
            V_VT(&item) = VT_BSTR;
            V_BSTR(&item) = text;
            ++given;
        }
        m_position += given;
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    });
}

STDMETHODIMP CZRTextEnumerator::Skip(ULONG count)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IEnumVARIANT, __func__), [&]() -> HRESULT {
        ObjectLock lock(this);
        const size_t left = m_texts->size() - m_position;
        if (count > left) {
            m_position = m_texts->size();
            return S_FALSE;
        }
        m_position += count;
        return S_OK;
    });
}

STDMETHODIMP CZRTextEnumerator::Reset()
{
    ObjectLock lock(this);
    m_position = 0;
    return S_OK;
}

STDMETHODIMP CZRTextEnumerator::Clone(IEnumVARIANT **enumerator)
{
    return kit::ComBoundary(CollectionsOrigin(IID_IEnumVARIANT, __func__), [&]() -> HRESULT {
        if (!enumerator) return E_POINTER;
        *enumerator = nullptr;
        ObjectLock lock(this);
        kit::ComPtr<IUnknown> clone;
        ZRPB_RETURN_IF_FAILED(Create(m_texts, m_position, &clone));
        return clone->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void **>(enumerator));
    });
}

} // namespace collections
