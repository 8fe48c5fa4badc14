// kit::ModuleFileName: the full path of a loaded module's file.
//
// The project's one policy for a module's own path (the server's, for its registration and for
// the catalogue beside it; the collections module's; the tool's): the path is read whole,
// however long it is, the buffer growing until the path fits, up to the system's limit of
// 32767 units for any path. It is never cut to a buffer, because a cut path names some other
// file. A caller that must then fit the path into a MAX_PATH buffer (the plugin installation's
// folder search works in MAX_PATH buffers) refuses a longer path itself, for the same reason.
#pragma once

#include "kit/platform.h"

namespace kit {

// The path of module (null: the program's executable). S_OK, the system's error, or
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) past the path limit; path is set only on S_OK.
HRESULT ModuleFileName(HMODULE module, WString &path) noexcept;

} // namespace kit
