// The platform as the error texts see it: the Windows headers on win32, compat/ on posix. The
// kit builds on this folder, so kit/platform.h is not theirs to include; the headers are the
// same ones.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>

// Text in the interfaces' UTF-16 units: the same type as kit::WString.
using ErrorText = std::basic_string<WCHAR>;
