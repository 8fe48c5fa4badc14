#include "module/plugin_base_module.h"

#include "kit/module_registration.h"
#include "kit/registrar.h"
#include "kit/thread_locale_scope.h"
#include "kit/proxy_stub.h"
#include "registration/catalogue_service.h"
#include "registration/registration_service.h"

namespace {

constexpr const OLECHAR *kAppId = OLESTR("{64469707-C5C1-4152-A914-202DDF392F61}");

} // namespace

std::span<kit::ClassTableEntry> CZRPluginBaseModule::GetObjectMap() noexcept
{
    static kit::ClassTableEntry entries[] = {kit::ClassEntry<CZRPBRegistration>(kClassScript),
                                             kit::ClassEntry<CZRPBCatalogue>(kCatalogueScript)};
    return entries;
}

HRESULT CZRPluginBaseModule::AddCommonRGSReplacements(CRegObject &registrar)
{
    return registrar.AddReplacement(OLESTR("APPID"), kAppId);
}

HRESULT CZRPluginBaseModule::UpdateRegistryFromScript(UINT scriptId, bool registering) noexcept
{
    return kit::RunModuleScript(*this, AtlBaseModule().GetModuleInstance(), scriptId, registering);
}

HRESULT CZRPluginBaseModule::DllRegisterServer() noexcept
{
    HRESULT hr;
    {
        // Nothing the registrar writes may depend on the locale of whoever runs it.
        const kit::ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
        hr = UpdateRegistryFromScript(kAppIdScript, true);
        if (SUCCEEDED(hr)) hr = RegisterServer(true);
        if (SUCCEEDED(hr)) hr = UpdateRegistryFromScript(kProgIdScript, true);
    }
    if (SUCCEEDED(hr)) hr = PrxDllRegisterServer();
    // A registration that stopped half-way (memory ran out between two keys, say) would leave
    // a server that activation finds only in part: what was written goes again.
    if (FAILED(hr)) DllUnregisterServer();
    return hr;
}

HRESULT CZRPluginBaseModule::DllUnregisterServer() noexcept
{
    HRESULT hr;
    {
        // Nothing the registrar writes may depend on the locale of whoever runs it.
        const kit::ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
        hr = UpdateRegistryFromScript(kProgIdScript, false);
        if (SUCCEEDED(hr)) hr = RegisterServer(false);
        if (SUCCEEDED(hr)) hr = UpdateRegistryFromScript(kAppIdScript, false);
    }
    if (FAILED(hr)) return hr;
    // The proxy part's unregistration needs its entries in place to know what to remove.
    hr = PrxDllRegisterServer();
    if (SUCCEEDED(hr)) hr = PrxDllUnregisterServer();
    return hr;
}
