#include "registration/registration_service.h"

#include "kit/com_boundary.h"
#include "kit/bstr.h"
#include "registration/error_origin.h"
#include "registration/installation_runner.h"
#include "registration/plugin_info_enumerator.h"
#include "registration/plugin_key.h"
#include "registration/plugin_objects.h"
#include "registration/decoded_category.h"
#include "registration/text_argument.h"

#include <initializer_list>

kit::InterfaceTable CZRPBRegistration::InterfaceTable() noexcept
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRPBRegistration, IZRPBRegistration>(IID_IZRPBRegistration),
        kit::Serve<CZRPBRegistration, IZRPBRegistration>(IID_IDispatch),
        kit::Serve<CZRPBRegistration, IZRPBInstallationHelperEx>(IID_IZRPBInstallationHelper),
        kit::Serve<CZRPBRegistration, IZRPBInstallationHelperEx>(IID_IZRPBInstallationHelperEx),
        kit::Serve<CZRPBRegistration, IZRPBModuleInstallation2>(IID_IZRPBModuleInstallation),
        kit::Serve<CZRPBRegistration, IZRPBModuleInstallation2>(IID_IZRPBModuleInstallation2),
        kit::Serve<CZRPBRegistration, IZRPBModuleHandOver>(IID_IZRPBModuleHandOver),
        kit::Serve<CZRPBRegistration, ISupportErrorInfo>(IID_ISupportErrorInfo),
    };
    return entries;
}

namespace {

struct GuidArgument {
    BSTR text;
    GUID *guid;
};

bool AnyMissing(std::initializer_list<GuidArgument> arguments) noexcept
{
    for (const GuidArgument &argument : arguments)
        if (IsMissingText(argument.text)) return true;
    return false;
}

// In argument order; the first failure is the conversion's own code.
HRESULT ConvertAll(std::initializer_list<GuidArgument> arguments) noexcept
{
    for (const GuidArgument &argument : arguments) ZRPB_RETURN_IF_FAILED(CLSIDFromString(argument.text, argument.guid));
    return S_OK;
}

// The checks of the text forms, in their order: a missing text is remembered, a null out
// pointer wins over it, the out pointer is nulled, and only then are the texts converted.
template <class Out>
HRESULT ReadGuidArguments(std::initializer_list<GuidArgument> arguments, Out **out) noexcept
{
    const bool missing = AnyMissing(arguments);
    if (!out) return E_POINTER;
    *out = nullptr;
    if (missing) return E_INVALIDARG;
    return ConvertAll(arguments);
}

// Every method's frame: the body under the object's lock, at the boundary that names the
// method in the error object of a failure.
template <class Object, class Body>
HRESULT Locked(Object *object, const IID &iid, const char *method, Body &&body) noexcept
{
    return kit::ComBoundary(ModuleOrigin(iid, method), [&]() -> HRESULT {
        typename Object::ObjectLock lock(object);
        return body();
    });
}

template <class Out>
HRESULT NullOut(Out **out) noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
}

} // namespace

STDMETHODIMP CZRPBRegistration::CreatePluginRegistration(REFCLSID plugin, REFGUID category,
                                                         IZRPBPluginRegistration **registration)
{
    return Locked(this, IID_IZRPBRegistration, __func__, [&]() -> HRESULT {
        ZRPB_RETURN_IF_FAILED(NullOut(registration));
        kit::ComPtr<CZRPBPluginObject> object;
        ZRPB_RETURN_IF_FAILED(OpenPluginObject(plugin, category, false, object));
        return object->QueryInterface(IID_IZRPBPluginRegistration, reinterpret_cast<void **>(registration));
    });
}

STDMETHODIMP CZRPBRegistration::CreatePluginRegistrationStr(BSTR plugin, BSTR category,
                                                            IZRPBPluginRegistration **registration)
{
    return Locked(this, IID_IZRPBRegistration, __func__, [&]() -> HRESULT {
        GUID pluginId, categoryId;
        ZRPB_RETURN_IF_FAILED(ReadGuidArguments({{plugin, &pluginId}, {category, &categoryId}}, registration));
        return Self()->CreatePluginRegistration(pluginId, categoryId, registration);
    });
}

STDMETHODIMP CZRPBRegistration::RemovePluginRegistration(REFCLSID plugin, REFGUID category)
{
    return Locked(this, IID_IZRPBRegistration, __func__, [&]() -> HRESULT {
        // Written before the lock is left, and a file that could not be written is reported.
        return RemovePluginKey(plugin, category);
    });
}

STDMETHODIMP CZRPBRegistration::RemovePluginRegistrationStr(BSTR plugin, BSTR category)
{
    return Locked(this, IID_IZRPBRegistration, __func__, [&]() -> HRESULT {
        if (IsMissingText(plugin) || IsMissingText(category)) return E_INVALIDARG;
        GUID pluginId, categoryId;
        ZRPB_RETURN_IF_FAILED(ConvertAll({{plugin, &pluginId}, {category, &categoryId}}));
        return Self()->RemovePluginRegistration(pluginId, categoryId);
    });
}

STDMETHODIMP CZRPBRegistration::GetPluginInfo(REFGUID, IZRPBPluginInfo **info)
{
    return Locked(this, IID_IZRPBRegistration, __func__, [&]() -> HRESULT {
        ZRPB_RETURN_IF_FAILED(NullOut(info));
        return E_NOTIMPL;
    });
}

STDMETHODIMP CZRPBRegistration::GetPluginInfoStr(BSTR plugin, IZRPBPluginInfo **info)
{
    return Locked(this, IID_IZRPBRegistration, __func__, [&]() -> HRESULT {
        GUID pluginId;
        ZRPB_RETURN_IF_FAILED(ReadGuidArguments({{plugin, &pluginId}}, info));
        return Self()->GetPluginInfo(pluginId, info);
    });
}

STDMETHODIMP CZRPBRegistration::Reserved()
{
    return kit::ComBoundary(ModuleOrigin(IID_IZRPBRegistration, __func__), [] { return E_NOTIMPL; });
}

STDMETHODIMP CZRPBRegistration::EnumeratePlugins(REFGUID category, IZRPBPluginInfoEnumerator **enumerator)
{
    return Locked(this, IID_IZRPBRegistration, __func__, [&]() -> HRESULT {
        ZRPB_RETURN_IF_FAILED(NullOut(enumerator));
        return ListCategory(category, enumerator);
    });
}

STDMETHODIMP CZRPBRegistration::EnumeratePluginsStr(BSTR category, IZRPBPluginInfoEnumerator **enumerator)
{
    return Locked(this, IID_IZRPBRegistration, __func__, [&]() -> HRESULT {
        GUID categoryId;
        ZRPB_RETURN_IF_FAILED(ReadGuidArguments({{category, &categoryId}}, enumerator));
        return ListCategory(categoryId, enumerator);
    });
}

HRESULT CZRPBRegistration::ListCategory(REFGUID categoryId, IZRPBPluginInfoEnumerator **enumerator)
{
    CComObject<CZRPBPluginInfoEnumerator> *created = nullptr;
    ZRPB_RETURN_IF_FAILED(CComObject<CZRPBPluginInfoEnumerator>::CreateInstance(&created));
    const kit::ComPtr<CComObject<CZRPBPluginInfoEnumerator>> list(created);

    // The category as this version decoded it, once for all its readers. A category
    // without a key lists nothing; a catalogue that could not be read lists nothing either,
    // and says so.
    boost::shared_ptr<const DecodedCategory> decoded;
    {
        CXmlRegistry categoryKey;
        ZRPB_RETURN_IF_FAILED(FindPluginKey(GUID_NULL, categoryId, categoryKey));
        decoded = DecodeCategory(categoryId, categoryKey);
    }
    // Entries that are not plugin keys, or whose objects cannot be made, are left out
    // unreported; running out of memory is no property of an entry, and a list without it
    // is no answer.
    list->Reserve(decoded->order.size());
    for (size_t i = 0; i < decoded->order.size(); ++i) {
        kit::ComPtr<CZRPBPluginObject> object;
        const HRESULT shown = ShowPluginObject(RecordAt(decoded, i), object);
        if (shown == E_OUTOFMEMORY) return shown;
        if (FAILED(shown)) continue;
        list->Append(object.Get());
    }
    return list->QueryInterface(IID_IZRPBPluginInfoEnumerator, reinterpret_cast<void **>(enumerator));
}

STDMETHODIMP CZRPBRegistration::InstallPlugins(BSTR folder, BSTR extension, VARIANT_BOOL recurse)
{
    return static_cast<IZRPBInstallationHelperEx *>(this)->InstallPluginsEx(folder, extension, recurse, 0);
}

STDMETHODIMP CZRPBRegistration::InstallPluginsEx(BSTR folder, BSTR extension, VARIANT_BOOL recurse, LONG traceFlags)
{
    // The lock is held for the whole installation, foreign modules' DllInstall included.
    return Locked(this, IID_IZRPBInstallationHelperEx, __func__, [&]() -> HRESULT {
        const PluginInstallationRunner runner = GetPluginInstallationRunner();
        if (!runner) return E_NOTIMPL;
        return runner(folder, extension, recurse, traceFlags);
    });
}
