// The reading face of the description object. Nothing here changes the object, and the
// read-only flag plays no part.
#include "registration/plugin_registration.h"

#include "kit/com_boundary.h"
#include "kit/handles.h"
#include "registration/error_origin.h"
#include "registration/collection_builders.h"
#include "registration/sort_order.h"

namespace {

// The frame of every read, at the boundary that names method in the error object of a failure:
// the out pointer tested, then nulled (zeroed), then the body under the object's lock.
template <class Object, class Out, class Body>
HRESULT Read(const char *method, Object *object, Out *out, Body &&body) noexcept
{
    return kit::ComBoundary(ModuleOrigin(IID_IZRPBPluginInfo, method), [&]() -> HRESULT {
        if (!out) return E_POINTER;
        *out = Out{};
        typename Object::ObjectLock lock(object);
        return body();
    });
}

} // namespace

STDMETHODIMP CZRPBPluginRegistration::GetPluginClsid(GUID *plugin)
{
    return Read(__func__, this, plugin, [&]() -> HRESULT {
        *plugin = Record().plugin;
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetCategory(GUID *category)
{
    return Read(__func__, this, category, [&]() -> HRESULT {
        *category = Record().category;
        return S_OK;
    });
}

HRESULT CZRPBPluginRegistration::GetGuidText(const char *method, GUID PluginRecord::*guid, BSTR *out) noexcept
{
    return Read(method, this, out, [&]() -> HRESULT {
        kit::TaskMemory<OLECHAR> text;
        ZRPB_RETURN_IF_FAILED(StringFromCLSID(Record().*guid, &text));
        *out = kit::BString::Copy(text.Get());
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetPluginClsidStr(BSTR *plugin)
{
    return GetGuidText(__func__, &PluginRecord::plugin, plugin);
}
STDMETHODIMP CZRPBPluginRegistration::GetCategoryStr(BSTR *category)
{
    return GetGuidText(__func__, &PluginRecord::category, category);
}

HRESULT CZRPBPluginRegistration::GetText(const char *method, TextField field, BSTR *out) noexcept
{
    return Read(method, this, out, [&]() -> HRESULT {
        *out = (Record().*field).CopyOut();
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetProduct(BSTR *product) { return GetText(__func__, &PluginRecord::product, product); }
STDMETHODIMP CZRPBPluginRegistration::GetVersion(BSTR *version) { return GetText(__func__, &PluginRecord::version, version); }
STDMETHODIMP CZRPBPluginRegistration::GetCopyright(BSTR *copyright) { return GetText(__func__, &PluginRecord::copyright, copyright); }
STDMETHODIMP CZRPBPluginRegistration::GetCompany(BSTR *company) { return GetText(__func__, &PluginRecord::company, company); }

HRESULT CZRPBPluginRegistration::GetTable(const char *method, TableField table, IZRStringMap **out) noexcept
{
    return Read(method, this, out, [&]() -> HRESULT {
        // Handed over only once it is complete; a failure releases the half-filled map.
        *out = BuildStringMap(Record().*table).Detach();
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetProperties(IZRStringMap **table) { return GetTable(__func__, &PluginRecord::properties, table); }
STDMETHODIMP CZRPBPluginRegistration::GetDescriptions(IZRStringMap **table) { return GetTable(__func__, &PluginRecord::descriptions, table); }
STDMETHODIMP CZRPBPluginRegistration::GetVisibleNames(IZRStringMap **table) { return GetTable(__func__, &PluginRecord::visibleNames, table); }

HRESULT CZRPBPluginRegistration::GetKeyedText(const char *method, TableField table, BSTR key, BSTR *out) noexcept
{
    return Read(method, this, out, [&]() -> HRESULT {
        if (!key) return E_INVALIDARG;
        // Not upper-cased: the table folds ASCII, and other letters match only as stored.
        const kit::WString *text = (Record().*table).Find(key);
        *out = text ? kit::BString(*text).Detach() : kit::BString::CopyLen(OLESTR(""), 0);
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetVisibleName(BSTR key, BSTR *name)
{
    return GetKeyedText(__func__, &PluginRecord::visibleNames, key, name);
}

STDMETHODIMP CZRPBPluginRegistration::GetDescription(BSTR key, BSTR *description)
{
    return GetKeyedText(__func__, &PluginRecord::descriptions, key, description);
}

STDMETHODIMP CZRPBPluginRegistration::GetInterfaces(IZRStringList **interfaces)
{
    return Read(__func__, this, interfaces, [&]() -> HRESULT {
        *interfaces = BuildGuidTextList(Record().interfaces).Detach();
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::GetSortOrder(LONG *order)
{
    return kit::ComBoundary(ModuleOrigin(IID_IZRPBPluginInfo, __func__), [&]() -> HRESULT {
        if (!order) return E_POINTER;
        *order = UnsortedOrder;
        ObjectLock lock(this);
        *order = Record().sortOrder;
        return S_OK;
    });
}
