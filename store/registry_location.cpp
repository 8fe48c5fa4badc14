#include "store/registry_location.h"

#include "kit/atl_exception.h"

#include <mutex>
#include <vector>

namespace {

std::mutex g_overrideMutex;
kit::WString g_overridePath;

// Long install paths exist; a cut-off module path would name some other file.
kit::WString ModulePath(HMODULE module)
{
    std::vector<WCHAR> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) AtlThrowLastWin32();
        if (length < buffer.size()) return kit::WString(buffer.data(), length);
        if (buffer.size() >= 32768) AtlThrow(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
        buffer.resize(buffer.size() * 2);
    }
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
    const WCHAR *extension = PathFindExtensionW(modulePath.c_str());
    kit::WString path(modulePath.c_str(), static_cast<size_t>(extension - modulePath.c_str()));
    for (const char *p = ".cfg"; *p; ++p) path += static_cast<WCHAR>(*p);
    return path;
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
