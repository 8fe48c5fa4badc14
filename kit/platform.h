// The platform include of the kit and of everything built on it: the Windows headers on
// win32, compat/ on posix. error_texts/, below the kit, includes the same headers itself.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlwapi.h>

#include <string>

namespace kit {

// Text in the interfaces' UTF-16 units, whatever WCHAR is on the build.
using WString = std::basic_string<WCHAR>;

} // namespace kit
