// The reading face of the description object. Nothing here changes the object, and the
// read-only flag plays no part.
#include "registration/plugin_registration.h"

#include "kit/com_boundary.h"
#include "kit/handles.h"
#include "registration/collection_builders.h"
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
        *plugin = Record().plugin;
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetCategory(GUID *category)
{
    return Read(this, category, [&]() -> HRESULT {
        *category = Record().category;
        return S_OK;
    });
}

HRESULT CZRPBPluginRegistration::GetGuidText(GUID PluginRecord::*guid, BSTR *out) noexcept
{
    return Read(this, out, [&]() -> HRESULT {
        kit::TaskMemory<OLECHAR> text;
        ZRPB_RETURN_IF_FAILED(StringFromCLSID(Record().*guid, &text));
        *out = kit::BString::Copy(text.Get());
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetPluginClsidStr(BSTR *plugin)
{
    return GetGuidText(&PluginRecord::plugin, plugin);
}
STDMETHODIMP CZRPBPluginRegistration::GetCategoryStr(BSTR *category)
{
    return GetGuidText(&PluginRecord::category, category);
}

HRESULT CZRPBPluginRegistration::GetText(TextField field, BSTR *out) noexcept
{
    return Read(this, out, [&]() -> HRESULT {
        *out = (Record().*field).CopyOut();
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetProduct(BSTR *product) { return GetText(&PluginRecord::product, product); }
STDMETHODIMP CZRPBPluginRegistration::GetVersion(BSTR *version) { return GetText(&PluginRecord::version, version); }
STDMETHODIMP CZRPBPluginRegistration::GetCopyright(BSTR *copyright) { return GetText(&PluginRecord::copyright, copyright); }
STDMETHODIMP CZRPBPluginRegistration::GetCompany(BSTR *company) { return GetText(&PluginRecord::company, company); }

HRESULT CZRPBPluginRegistration::GetTable(TableField table, IZRStringMap **out) noexcept
{
    return Read(this, out, [&]() -> HRESULT {
        // Handed over only once it is complete; a failure releases the half-filled map.
        *out = BuildStringMap(Record().*table).Detach();
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetProperties(IZRStringMap **table) { return GetTable(&PluginRecord::properties, table); }
STDMETHODIMP CZRPBPluginRegistration::GetDescriptions(IZRStringMap **table) { return GetTable(&PluginRecord::descriptions, table); }
STDMETHODIMP CZRPBPluginRegistration::GetVisibleNames(IZRStringMap **table) { return GetTable(&PluginRecord::visibleNames, table); }

HRESULT CZRPBPluginRegistration::GetKeyedText(TableField table, BSTR key, BSTR *out) noexcept
{
    return Read(this, out, [&]() -> HRESULT {
        if (!key) return E_INVALIDARG;
        // Not upper-cased: the table folds ASCII, and other letters match only as stored.
        const kit::WString *text = (Record().*table).Find(key);
        *out = text ? kit::BString(*text).Detach() : kit::BString::CopyLen(OLESTR(""), 0);
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetVisibleName(BSTR key, BSTR *name)
{
    return GetKeyedText(&PluginRecord::visibleNames, key, name);
}

STDMETHODIMP CZRPBPluginRegistration::GetDescription(BSTR key, BSTR *description)
{
    return GetKeyedText(&PluginRecord::descriptions, key, description);
}

STDMETHODIMP CZRPBPluginRegistration::GetInterfaces(IZRStringList **interfaces)
{
    return Read(this, interfaces, [&]() -> HRESULT {
        *interfaces = BuildGuidTextList(Record().interfaces).Detach();
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetSortOrder(LONG *order)
{
    if (!order) return E_POINTER;
    *order = UnsortedOrder;
    return kit::ComBoundary([&]() -> HRESULT {
        ObjectLock lock(this);
        *order = Record().sortOrder;
        return S_OK;
    });
}
