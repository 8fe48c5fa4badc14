#include "store/registry_location.h"

#include "kit/atl_exception.h"
#include "kit/module_file_name.h"
#include "kit/path_suffix.h"

#include <mutex>

namespace {

std::mutex g_overrideMutex;
kit::WString g_overridePath;

// Long install paths exist: the path is read whole (kit/module_file_name.h says why).
kit::WString ModulePath(HMODULE module)
{
    kit::WString path;
    const HRESULT hr = kit::ModuleFileName(module, path);
    if (FAILED(hr)) AtlThrow(hr);
    return path;
}

HMODULE ThisModule()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ThisModule), &module))
        AtlThrowLastWin32();
    return module;
}

} // namespace

kit::WString RegistryPathFromModulePath(const kit::WString &modulePath)
{
    const size_t stem = static_cast<size_t>(PathFindExtensionW(modulePath.c_str()) - modulePath.c_str());
    return kit::WithSuffix(modulePath.substr(0, stem), ".cfg");
}

kit::WString GetRegistryPath()
{
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (!g_overridePath.empty()) return g_overridePath;
    }
    return RegistryPathFromModulePath(ModulePath(ThisModule()));
}

void SetRegistryPathForTesting(const kit::WString &path)
{
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_overridePath = path;
}
