#include "examples/plugins/plugin_description.h"

#include "kit/com_boundary.h"
#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/handles.h"

#include <ZRPluginBase.h>

namespace media {

namespace {

using kit::BString;
using kit::ComPtr;

// DllInstall runs on the installer's thread. COM is normally initialised there already; when
// it is not (a tool that calls DllInstall bare), the plugin joins the multi-threaded
// apartment for the duration of the call.
// A thread already in a single-threaded apartment (RPC_E_CHANGED_MODE) serves the call as well.

HRESULT CreateService(ComPtr<IZRPBRegistration> &service)
{
    return CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBRegistration,
                            service.AsOut());
}

HRESULT WriteDescription(IZRPBPluginRegistration *registration, const PluginDescription &description)
{
    // Interface methods take BSTRs: the texts are copied into real ones, never passed as literals.
    ZRPB_RETURN_IF_FAILED(registration->SetCompany(BString(description.company).Get()));
    ZRPB_RETURN_IF_FAILED(registration->SetProduct(BString(description.product).Get()));
    ZRPB_RETURN_IF_FAILED(registration->SetCopyright(BString(description.copyright).Get()));
    ZRPB_RETURN_IF_FAILED(registration->SetVersion(BString(description.version).Get()));
    for (const LocalizedText &name : description.visibleNames)
        ZRPB_RETURN_IF_FAILED(registration->SetVisibleName(BString(name.language).Get(), BString(name.text).Get()));
    for (const LocalizedText &text : description.descriptions)
        ZRPB_RETURN_IF_FAILED(registration->SetDescription(BString(text.language).Get(), BString(text.text).Get()));
    ZRPB_RETURN_IF_FAILED(
        registration->SetProperty(BString(OLESTR("SortOrder")).Get(), BString(description.sortOrder).Get()));
    // A description already in the catalogue (an earlier version of this plugin) is amended,
    // so interfaces it no longer implements have to go.
    ZRPB_RETURN_IF_FAILED(registration->ClearInterfaces());
    for (const IID &iid : description.interfaces) ZRPB_RETURN_IF_FAILED(registration->AddInterface(iid));
    return registration->Commit();
}

} // namespace

HRESULT RegisterPlugin(const PluginDescription &description) noexcept
{
    return kit::ComBoundary([&]() -> HRESULT {
        const kit::Apartment apartment = kit::EnterApartment(COINIT_MULTITHREADED);
        ComPtr<IZRPBRegistration> service;
        ZRPB_RETURN_IF_FAILED(CreateService(service));
        ComPtr<IZRPBPluginRegistration> registration;
        ZRPB_RETURN_IF_FAILED(
            service->CreatePluginRegistration(description.plugin, description.category, &registration));
        return WriteDescription(registration.Get(), description);
    });
}

HRESULT UnregisterPlugin(REFCLSID plugin, REFGUID category) noexcept
{
    return kit::ComBoundary([&]() -> HRESULT {
        const kit::Apartment apartment = kit::EnterApartment(COINIT_MULTITHREADED);
        ComPtr<IZRPBRegistration> service;
        ZRPB_RETURN_IF_FAILED(CreateService(service));
        return service->RemovePluginRegistration(plugin, category);
    });
}

HRESULT InstallPlugin(BOOL install, const PluginDescription &description) noexcept
{
    return install ? RegisterPlugin(description) : UnregisterPlugin(description.plugin, description.category);
}

} // namespace media
