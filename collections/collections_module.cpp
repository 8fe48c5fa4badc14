#include "collections/collections_module.h"

#include "kit/com_boundary.h"
#include "collections/module_platform.h"
#include "collections/registry_script_ids.h"
#include "collections/string_list.h"
#include "collections/string_map.h"
#include "kit/module_file_name.h"
#include "kit/module_file_name.h"
#include "kit/module_registration.h"
#include "kit/proxy_stub.h"
#include "kit/thread_locale_scope.h"

namespace collections {

namespace {

CZRCollectionsModule theModule;

// The module's own file, for its type library; without its instance the module would name the
// host program instead.
HRESULT ModulePath(kit::WString &path) noexcept
{
    HMODULE module = AtlBaseModule().GetModuleInstance();
    if (!module) return E_UNEXPECTED;
    return kit::ModuleFileName(module, path);
}

} // namespace

CZRCollectionsModule &Module() noexcept { return theModule; }

std::span<kit::ClassTableEntry> CZRCollectionsModule::GetObjectMap() noexcept
{
    static kit::ClassTableEntry entries[] = {
        kit::ClassEntry<CZRStringMap>(IDR_ZRSTRINGMAP),
        kit::ClassEntry<CZRStringList>(IDR_ZRSTRINGLIST),
    };
    return entries;
}

HRESULT CZRCollectionsModule::GetClassObject(REFCLSID clsid, REFIID iid, void **object) noexcept
{
    // The system's proxy/stub code writes through the out pointer without looking at it.
    if (!object) return E_POINTER;
    if (PrxDllGetClassObject(clsid, iid, object) == S_OK) return S_OK;
    return DllGetClassObject(clsid, iid, object);
}

HRESULT CZRCollectionsModule::CanUnloadNow() noexcept
{
    HRESULT hr = PrxDllCanUnloadNow();
    return hr == S_OK ? DllCanUnloadNow() : hr;
}

HRESULT CZRCollectionsModule::UpdateRegistryFromScript(UINT scriptId, bool registering) noexcept
{
    HMODULE module = AtlBaseModule().GetModuleInstance();
    if (!module) return E_UNEXPECTED;
    return kit::RunModuleScript(*this, module, scriptId, registering);
}

HRESULT CZRCollectionsModule::DllRegisterServer() noexcept
{
    return kit::ComBoundary([this]() -> HRESULT {
        const kit::ThreadLocaleScope systemLocale(LOCALE_SYSTEM_DEFAULT);
        kit::WString path;
        ZRPB_RETURN_IF_FAILED(ModulePath(path));
        ZRPB_RETURN_IF_FAILED(RegisterServer(true));
        ZRPB_RETURN_IF_FAILED(UpdateRegistryFromScript(IDR_ZRCOLLECTIONS_PROGIDS, true));
        ZRPB_RETURN_IF_FAILED(platform::RegisterTypeLibrary(path));
        return PrxDllRegisterServer();
    });
}

HRESULT CZRCollectionsModule::DllUnregisterServer() noexcept
{
    return kit::ComBoundary([this]() -> HRESULT {
        const kit::ThreadLocaleScope systemLocale(LOCALE_SYSTEM_DEFAULT);
        ZRPB_RETURN_IF_FAILED(PrxDllUnregisterServer());
        ZRPB_RETURN_IF_FAILED(platform::UnregisterTypeLibrary());
        ZRPB_RETURN_IF_FAILED(UpdateRegistryFromScript(IDR_ZRCOLLECTIONS_PROGIDS, false));
        return RegisterServer(false);
    });
}

} // namespace collections
