#include "module/plugin_base_module.h"

#include "kit/com_boundary.h"
#include "kit/module_registration.h"
#include "kit/registrar.h"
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

HRESULT CZRPluginBaseModule::RegisterEntries(bool registering) noexcept
{
    if (registering) {
        ZRPB_RETURN_IF_FAILED(UpdateRegistryFromScript(kAppIdScript, true));
        ZRPB_RETURN_IF_FAILED(RegisterServer(true));
        return UpdateRegistryFromScript(kProgIdScript, true);
    }
    ZRPB_RETURN_IF_FAILED(UpdateRegistryFromScript(kProgIdScript, false));
    ZRPB_RETURN_IF_FAILED(RegisterServer(false));
    return UpdateRegistryFromScript(kAppIdScript, false);
}
