#include "collections/collections_module.h"

#include "collections/module_platform.h"
#include "collections/registry_script_ids.h"
#include "collections/string_list.h"
#include "collections/string_map.h"
#include "kit/com_boundary.h"
#include "kit/module_file_name.h"
#include "kit/module_registration.h"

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

HRESULT CZRCollectionsModule::UpdateRegistryFromScript(UINT scriptId, bool registering) noexcept
{
    HMODULE module = AtlBaseModule().GetModuleInstance();
    if (!module) return E_UNEXPECTED;
    return kit::RunModuleScript(*this, module, scriptId, registering);
}

HRESULT CZRCollectionsModule::RegisterEntries(bool registering) noexcept
{
    return kit::ComBoundary([this, registering]() -> HRESULT {
        if (!registering) {
            ZRPB_RETURN_IF_FAILED(platform::UnregisterTypeLibrary());
            ZRPB_RETURN_IF_FAILED(UpdateRegistryFromScript(IDR_ZRCOLLECTIONS_PROGIDS, false));
            return RegisterServer(false);
        }
        kit::WString path;
        ZRPB_RETURN_IF_FAILED(ModulePath(path));
        ZRPB_RETURN_IF_FAILED(RegisterServer(true));
        ZRPB_RETURN_IF_FAILED(UpdateRegistryFromScript(IDR_ZRCOLLECTIONS_PROGIDS, true));
        return platform::RegisterTypeLibrary(path);
    });
}

} // namespace collections
