// The one platform include of the project: the Windows headers on win32, compat/ on posix.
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
