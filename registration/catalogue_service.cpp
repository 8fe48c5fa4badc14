#include "registration/catalogue_service.h"

#include "kit/bstr.h"
#include "kit/com_boundary.h"
#include "registration/error_origin.h"
#include "registration/interface_index.h"
#include "registration/plugin_info_enumerator.h"
#include "registration/plugin_key.h"
#include "registration/plugin_objects.h"
#include "registration/text_argument.h"
#include "store/catalogue_watch.h"
#include "store/registry_location.h"

kit::InterfaceTable CZRPBCatalogue::InterfaceTable() noexcept
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRPBCatalogue, IZRPBCatalogue>(IID_IZRPBCatalogue),
        kit::Serve<CZRPBCatalogue, IZRPBCatalogue>(IID_IDispatch),
        kit::Serve<CZRPBCatalogue, IConnectionPointContainer>(IID_IConnectionPointContainer),
        kit::Serve<CZRPBCatalogue, ISupportErrorInfo>(IID_ISupportErrorInfo),
    };
    return entries;
}

namespace {

template <class Body>
HRESULT Boundary(const char *method, Body &&body) noexcept
{
    return kit::ComBoundary(ModuleOrigin(IID_IZRPBCatalogue, method), std::forward<Body>(body));
}

template <class Out>
HRESULT NullOut(Out *out) noexcept
{
    if (!out) return E_POINTER;
    *out = Out();
    return S_OK;
}

// The records as an enumerator, in their order. Records whose objects cannot be made are left
// out, as an enumeration of a category leaves them out; running out of memory is the list's own.
HRESULT ListRecords(const std::vector<boost::shared_ptr<const PluginRecord>> &records,
                    IZRPBPluginInfoEnumerator **plugins)
{
    CComObject<CZRPBPluginInfoEnumerator> *created = nullptr;
    ZRPB_RETURN_IF_FAILED(CComObject<CZRPBPluginInfoEnumerator>::CreateInstance(&created));
    const kit::ComPtr<CComObject<CZRPBPluginInfoEnumerator>> list(created);
    list->Reserve(records.size());
    for (const boost::shared_ptr<const PluginRecord> &record : records) {
        kit::ComPtr<CZRPBPluginObject> object;
        const HRESULT shown = ShowPluginObject(record, object);
        if (shown == E_OUTOFMEMORY) return shown;
        if (FAILED(shown)) continue;
        list->Append(object.Get());
    }
    return list->QueryInterface(IID_IZRPBPluginInfoEnumerator, reinterpret_cast<void **>(plugins));
}

} // namespace

STDMETHODIMP CZRPBCatalogue::FindImplementing(REFIID iid, REFGUID category, IZRPBPluginInfoEnumerator **plugins)
{
    return Boundary(__func__, [&]() -> HRESULT {
        ZRPB_RETURN_IF_FAILED(NullOut(plugins));
        std::vector<boost::shared_ptr<const PluginRecord>> records;
        {
            // The index of the version read, made once for all its readers.
            CXmlRegistry root;
            ZRPB_RETURN_IF_FAILED(FindPluginKey(GUID_NULL, GUID_NULL, root));
            records = Implementing(*IndexInterfaces(root), iid, category);
        }
        return ListRecords(records, plugins);
    });
}

STDMETHODIMP CZRPBCatalogue::FindImplementingStr(BSTR iid, BSTR category, IZRPBPluginInfoEnumerator **plugins)
{
    return Boundary(__func__, [&]() -> HRESULT {
        // As the service's text forms: a missing interface text is remembered, a null out
        // pointer wins over it, and the texts are converted in argument order. An empty
        // category text means every category.
        const bool missing = IsMissingText(iid);
        ZRPB_RETURN_IF_FAILED(NullOut(plugins));
        if (missing) return E_INVALIDARG;
        GUID iidValue, categoryValue = GUID_NULL;
        ZRPB_RETURN_IF_FAILED(CLSIDFromString(iid, &iidValue));
        if (!IsMissingText(category)) ZRPB_RETURN_IF_FAILED(CLSIDFromString(category, &categoryValue));
        return FindImplementing(iidValue, categoryValue, plugins);
    });
}

STDMETHODIMP CZRPBCatalogue::GetChangeStamp(BSTR *stamp)
{
    return Boundary(__func__, [&]() -> HRESULT {
        ZRPB_RETURN_IF_FAILED(NullOut(stamp));
        *stamp = kit::BString(watch::CurrentStamp(GetRegistryPath()).Text()).Detach();
        return S_OK;
    });
}

STDMETHODIMP CZRPBCatalogue::WaitForChange(BSTR stamp, LONG timeoutMs, VARIANT_BOOL *changed)
{
    return Boundary(__func__, [&]() -> HRESULT {
        ZRPB_RETURN_IF_FAILED(NullOut(changed));
        if (timeoutMs < 0) return E_INVALIDARG;
        const bool seen = watch::WaitForChange(GetRegistryPath(), TextUpToNul(stamp), static_cast<DWORD>(timeoutMs));
        *changed = seen ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

STDMETHODIMP CZRPBCatalogue::EnumConnectionPoints(IEnumConnectionPoints **points)
{
    return Boundary(__func__, [&]() -> HRESULT {
        ZRPB_RETURN_IF_FAILED(NullOut(points));
        return E_NOTIMPL;
    });
}

STDMETHODIMP CZRPBCatalogue::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    return Boundary(__func__, [&]() -> HRESULT {
        ZRPB_RETURN_IF_FAILED(NullOut(point));
        if (!IsEqualGUID(iid, DIID_DZRPBCatalogueEvents)) return CONNECT_E_NOCONNECTION;
        *point = &m_changes;
        m_changes.AddRef();
        return S_OK;
    });
}
