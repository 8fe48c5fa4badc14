#include "kit/module_registration.h"

#include "kit/com_boundary.h"
#include "kit/module_file_name.h"
#include "kit/registrar.h"
#include "kit/script_resource.h"

namespace kit {

WString DoubleSingleQuotes(const WString &text)
{
    WString doubled;
    doubled.reserve(text.size());
    for (WCHAR c : text) {
        doubled.push_back(c);
        if (c == u'\'') doubled.push_back(c);
    }
    return doubled;
}

HRESULT RunModuleScript(CAtlModule &module, HINSTANCE instance, UINT scriptId, bool registering) noexcept
{
    return kit::ComBoundary([&]() -> HRESULT {
        WString path;
        ZRPB_RETURN_IF_FAILED(ModuleFileName(instance, path));

        CRegObject registrar;
        ZRPB_RETURN_IF_FAILED(module.AddCommonRGSReplacements(registrar));
        // A DLL's path goes in unquoted; the doubling only protects the script's own quotes.
        const WString quoted = DoubleSingleQuotes(path);
        ZRPB_RETURN_IF_FAILED(registrar.AddReplacement(OLESTR("Module"), quoted.c_str()));
        ZRPB_RETURN_IF_FAILED(registrar.AddReplacement(OLESTR("Module_Raw"), quoted.c_str()));

        std::string_view script;
        ZRPB_RETURN_IF_FAILED(LoadRegistryScript(instance, scriptId, script));
        return registering ? registrar.StringRegister(script) : registrar.StringUnregister(script);
    });
}

} // namespace kit
