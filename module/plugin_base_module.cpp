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

HRESULT CZRPluginBaseModule::RunScript(UINT scriptId, bool registering) noexcept
{
    return kit::RunModuleScript(*this, AtlBaseModule().GetModuleInstance(), scriptId, registering);
}

HRESULT CZRPluginBaseModule::RunClassScripts(bool registering) noexcept
{
    for (const _ATL_OBJMAP_ENTRY &entry : GetComModule().ClassTable()) {
        if (entry.nRegistryScriptId == 0) continue;
        HRESULT hr = RunScript(entry.nRegistryScriptId, registering);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CZRPluginBaseModule::RegisterServer() noexcept
{
    HRESULT hr;
    {
        SystemLocaleScope locale;
        hr = RunScript(kAppIdScript, true);
        if (SUCCEEDED(hr)) hr = RunClassScripts(true);
    }
    if (FAILED(hr)) return hr;
    return PrxDllRegisterServer();
}

HRESULT CZRPluginBaseModule::UnregisterServer() noexcept
{
    HRESULT hr;
    {
        SystemLocaleScope locale;
        hr = RunClassScripts(false);
        if (SUCCEEDED(hr)) hr = RunScript(kAppIdScript, false);
    }
    if (FAILED(hr)) return hr;
    // The proxy part's unregistration needs its entries in place to know what to remove.
    hr = PrxDllRegisterServer();
    if (SUCCEEDED(hr)) hr = PrxDllUnregisterServer();
    return hr;
}
