#include "kit/embedded_scripts.h"
#include "kit/script_resource.h"

namespace kit {

// A posix module carries only its own scripts, so the module handle is not consulted.
HRESULT LoadRegistryScript(HINSTANCE, UINT id, std::string_view &text) noexcept
{
    text = {};
    for (size_t i = 0; i < g_embeddedScriptCount; ++i) {
        if (g_embeddedScripts[i].id == id) {
            text = std::string_view(g_embeddedScripts[i].bytes, g_embeddedScripts[i].size);
            return S_OK;
        }
    }
    return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
}

} // namespace kit
