#include "kit/module_loading.h"

#include <string>

namespace kit {

ModuleHandle LoadModuleByFullPath(LPCWSTR path) noexcept
{
    // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR takes the folder of the path as given, so a relative
    // one is made full first, against the working folder as it is now.
    const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0) return ModuleHandle();
    try {
        std::basic_string<WCHAR> full(needed, 0);
        const DWORD length = GetFullPathNameW(path, needed, full.data(), nullptr);
        if (length == 0 || length >= needed) return ModuleHandle();
        full.resize(length);
        return ModuleHandle(LoadLibraryExW(full.c_str(), nullptr, SafeModuleSearch));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return ModuleHandle();
    }
}

} // namespace kit
