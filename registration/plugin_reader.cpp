// The reading face of the description object. Nothing here changes the object, and the
// read-only flag plays no part.
#include "registration/plugin_registration.h"

#include "kit/com_boundary.h"
#include "kit/task_memory.h"
#include "registration/collection_builders.h"
#include "registration/plugin_layout.h"
#include "registration/sort_order.h"

namespace {

// The frame of every read: the out pointer tested, then nulled (zeroed), then the body under
// the object's lock, at the boundary.
template <class Object, class Out, class Body>
HRESULT Read(Object *object, Out *out, Body &&body) noexcept
{
    if (!out) return E_POINTER;
    *out = Out{};
    return kit::ComBoundary([&]() -> HRESULT {
        typename Object::ObjectLock lock(object);
        return body();
    });
}

} // namespace

STDMETHODIMP CZRPBPluginRegistration::GetPluginClsid(GUID *plugin)
{
    return Read(this, plugin, [&]() -> HRESULT {
        *plugin = m_plugin;
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetCategory(GUID *category)
{
    return Read(this, category, [&]() -> HRESULT {
        *category = m_category;
        return S_OK;
    });
}

HRESULT CZRPBPluginRegistration::GetGuidText(const GUID &guid, BSTR *out) noexcept
{
    return Read(this, out, [&]() -> HRESULT {
        kit::TaskMemory<OLECHAR> text;
        ZRPB_RETURN_IF_FAILED(StringFromCLSID(guid, &text));
        *out = kit::BString::Copy(text.Get());
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetPluginClsidStr(BSTR *plugin) { return GetGuidText(m_plugin, plugin); }
STDMETHODIMP CZRPBPluginRegistration::GetCategoryStr(BSTR *category) { return GetGuidText(m_category, category); }

HRESULT CZRPBPluginRegistration::GetText(const kit::BString &field, BSTR *out) noexcept
{
    return Read(this, out, [&]() -> HRESULT {
        *out = field.CopyOut();
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetProduct(BSTR *product) { return GetText(m_product, product); }
STDMETHODIMP CZRPBPluginRegistration::GetVersion(BSTR *version) { return GetText(m_version, version); }
STDMETHODIMP CZRPBPluginRegistration::GetCopyright(BSTR *copyright) { return GetText(m_copyright, copyright); }
STDMETHODIMP CZRPBPluginRegistration::GetCompany(BSTR *company) { return GetText(m_company, company); }

HRESULT CZRPBPluginRegistration::GetTable(const CZRPBTextTable &table, IZRStringMap **out) noexcept
{
    return Read(this, out, [&]() -> HRESULT {
        // Handed over only once it is complete; a failure releases the half-filled map.
        *out = BuildStringMap(table).Detach();
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetProperties(IZRStringMap **table) { return GetTable(m_properties, table); }
STDMETHODIMP CZRPBPluginRegistration::GetDescriptions(IZRStringMap **table) { return GetTable(m_descriptions, table); }
STDMETHODIMP CZRPBPluginRegistration::GetVisibleNames(IZRStringMap **table) { return GetTable(m_visibleNames, table); }

HRESULT CZRPBPluginRegistration::GetKeyedText(const CZRPBTextTable &table, BSTR key, BSTR *out) noexcept
{
    return Read(this, out, [&]() -> HRESULT {
        if (!key) return E_INVALIDARG;
        // Not upper-cased: the table folds ASCII, and other letters match only as stored.
        const kit::WString *text = table.Find(key);
        *out = text ? kit::BString(*text).Detach() : kit::BString::CopyLen(OLESTR(""), 0);
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetVisibleName(BSTR key, BSTR *name)
{
    return GetKeyedText(m_visibleNames, key, name);
}

STDMETHODIMP CZRPBPluginRegistration::GetDescription(BSTR key, BSTR *description)
{
    return GetKeyedText(m_descriptions, key, description);
}

STDMETHODIMP CZRPBPluginRegistration::GetInterfaces(IZRStringList **interfaces)
{
    return Read(this, interfaces, [&]() -> HRESULT {
        *interfaces = BuildGuidTextList(m_interfaces).Detach();
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetSortOrder(LONG *order)
{
    if (!order) return E_POINTER;
    *order = UnsortedOrder;
    return kit::ComBoundary([&]() -> HRESULT {
        ObjectLock lock(this);
        if (const kit::WString *text = m_properties.Find(layout::SortOrder)) *order = SortOrderFromText(text->c_str());
        return S_OK;
    });
}
