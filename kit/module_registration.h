// Running one of a module's registry scripts: the registrar gets the module's common
// replacements and the module's own path as "Module" and "Module_Raw".
#pragma once

#include "kit/atl_module.h"

namespace kit {

// ERROR_INSUFFICIENT_BUFFER as an HRESULT when the module's path fills the whole MAX_PATH
// buffer (it may have been cut off): nothing is written then.
HRESULT RunModuleScript(CAtlModule &module, HINSTANCE instance, UINT scriptId, bool registering) noexcept;

// The text with every single quote doubled, as a quoted script string needs it.
WString DoubleSingleQuotes(const WString &text);

} // namespace kit
