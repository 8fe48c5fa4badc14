// The 8-bit text of a module's registry script: the REGISTRY resource on win32, the
// compiled-in table (kit/embedded_scripts.h) on posix.
#pragma once

#include "kit/atl_exception.h"

#include <string_view>

namespace kit {

// HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND) when the module has no such script.
HRESULT LoadRegistryScript(HINSTANCE module, UINT id, std::string_view &text) noexcept;

} // namespace kit
