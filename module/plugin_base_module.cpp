#include "module/plugin_base_module.h"

#include "kit/module_registration.h"
#include "kit/registrar.h"
#include "module/proxy_stub.h"
#include "registration/registration_service.h"

namespace {

constexpr const OLECHAR *kAppId = OLESTR("{64469707-C5C1-4152-A914-202DDF392F61}");

// Registration runs with the system's default locale, so that nothing in the registrar's
// work depends on the caller's; the caller's locale comes back on every path.
class SystemLocaleScope {
public:
    SystemLocaleScope() noexcept : m_saved(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
    SystemLocaleScope(const SystemLocaleScope &) = delete;
    SystemLocaleScope &operator=(const SystemLocaleScope &) = delete;
    ~SystemLocaleScope() { SetThreadLocale(m_saved); }

private:
    LCID m_saved;
};

} // namespace

std::span<_ATL_OBJMAP_ENTRY> CZRPluginBaseModule::GetObjectMap() noexcept
{
    static _ATL_OBJMAP_ENTRY entries[] = {kit::ClassEntry<CZRPBRegistration>(kClassScript)};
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
        SystemLocaleScope locale;
        hr = UpdateRegistryFromScript(kAppIdScript, true);
        if (SUCCEEDED(hr)) hr = RegisterServer(true);
    }
    if (FAILED(hr)) return hr;
    return PrxDllRegisterServer();
}

HRESULT CZRPluginBaseModule::DllUnregisterServer() noexcept
{
    HRESULT hr;
    {
        SystemLocaleScope locale;
        hr = RegisterServer(false);
        if (SUCCEEDED(hr)) hr = UpdateRegistryFromScript(kAppIdScript, false);
    }
    if (FAILED(hr)) return hr;
    // The proxy part's unregistration needs its entries in place to know what to remove.
    hr = PrxDllRegisterServer();
    if (SUCCEEDED(hr)) hr = PrxDllUnregisterServer();
    return hr;
}
