// Loading a module that the tool chose, not one a host names: by its full path, with its
// dependencies taken from its own folder, the loading program's folder and the system's
// folders, never from the working folder or PATH, where anyone who can write there could put
// a module of a dependency's name.
#pragma once

#include "kit/handles.h"
#include "kit/platform.h"

namespace kit {

// The flags of the safe search for a module's dependencies.
constexpr DWORD SafeModuleSearch = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;

// Null with the loader's error (GetLastError) when the module does not load.
ModuleHandle LoadModuleByFullPath(LPCWSTR path) noexcept;

} // namespace kit
