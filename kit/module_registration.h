// Running one of a module's registry scripts: the registrar gets the module's common
// replacements and the module's own path as "Module" and "Module_Raw".
#pragma once

#include "kit/atl_module.h"

namespace kit {

// The module's path is read whole (kit/module_file_name.h), however long it is; when it
// cannot be read, or is longer than any path can be (ERROR_INSUFFICIENT_BUFFER as an HRESULT),
// nothing is written.
HRESULT RunModuleScript(CAtlModule &module, HINSTANCE instance, UINT scriptId, bool registering) noexcept;

// The text with every single quote doubled, as a quoted script string needs it.
WString DoubleSingleQuotes(const WString &text);

} // namespace kit
