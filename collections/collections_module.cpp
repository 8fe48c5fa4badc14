#include "collections/collections_module.h"

#include "kit/com_boundary.h"
#include "collections/module_platform.h"
#include "collections/registry_script_ids.h"
#include "collections/string_list.h"
#include "collections/string_map.h"
#include "kit/module_file_name.h"
#include "kit/thread_locale_scope.h"
#include "kit/registrar.h"

#include <vector>

namespace collections {

namespace {

CZRCollectionsModule theModule;

// The module's own file, however long its path is.
kit::WString ModulePath()
{
    HMODULE module = AtlBaseModule().GetModuleInstance();
    // Without its instance the module would register the host program's path instead.
    if (!module) AtlThrow(E_UNEXPECTED);
    kit::WString path;
    const HRESULT hr = kit::ModuleFileName(module, path);
    if (FAILED(hr)) AtlThrow(hr);
    return path;
}

// Quotes delimit texts in a script, so a quote inside one is written twice.
kit::WString QuotedForScript(const kit::WString &text)
{
    kit::WString quoted;
    quoted.reserve(text.size());
    for (WCHAR unit : text) {
        quoted += unit;
        if (unit == WCHAR('\'')) quoted += unit;
    }
    return quoted;
}

HRESULT RunScript(UINT id, const kit::WString &modulePath, bool registering)
{
    kit::WString script = platform::RegistryScriptText(id);
    kit::WString path = QuotedForScript(modulePath);
    CRegObject registrar;
    ZRPB_RETURN_IF_FAILED(Module().AddCommonRGSReplacements(registrar));
    ZRPB_RETURN_IF_FAILED(registrar.AddReplacement(OLESTR("Module"), path.c_str()));
    ZRPB_RETURN_IF_FAILED(registrar.AddReplacement(OLESTR("Module_Raw"), path.c_str()));
    return registering ? registrar.StringRegister(script.c_str()) : registrar.StringUnregister(script.c_str());
}

HRESULT RunClassScripts(const kit::WString &modulePath, bool registering)
{
    for (const kit::ClassTableEntry &entry : CZRCollectionsModule::GetObjectMap())
        ZRPB_RETURN_IF_FAILED(RunScript(entry.nRegistryScriptId, modulePath, registering));
    return S_OK;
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
    if (platform::ProxyStubGetClassObject(clsid, iid, object) == S_OK) return S_OK;
    return DllGetClassObject(clsid, iid, object);
}

HRESULT CZRCollectionsModule::CanUnloadNow() noexcept
{
    HRESULT hr = platform::ProxyStubCanUnloadNow();
    return hr == S_OK ? DllCanUnloadNow() : hr;
}

HRESULT CZRCollectionsModule::RegisterServer() noexcept
{
    return kit::ComBoundary([]() -> HRESULT {
        kit::ThreadLocaleScope systemLocale(LOCALE_SYSTEM_DEFAULT);
        kit::WString path = ModulePath();
        ZRPB_RETURN_IF_FAILED(RunClassScripts(path, true));
        ZRPB_RETURN_IF_FAILED(RunScript(IDR_ZRCOLLECTIONS_PROGIDS, path, true));
        ZRPB_RETURN_IF_FAILED(platform::RegisterTypeLibrary(path));
        return platform::RegisterProxyStub();
    });
}

HRESULT CZRCollectionsModule::UnregisterServer() noexcept
{
    return kit::ComBoundary([]() -> HRESULT {
        kit::ThreadLocaleScope systemLocale(LOCALE_SYSTEM_DEFAULT);
        kit::WString path = ModulePath();
        ZRPB_RETURN_IF_FAILED(platform::UnregisterProxyStub());
        ZRPB_RETURN_IF_FAILED(platform::UnregisterTypeLibrary());
        ZRPB_RETURN_IF_FAILED(RunScript(IDR_ZRCOLLECTIONS_PROGIDS, path, false));
        return RunClassScripts(path, false);
    });
}

} // namespace collections
