// Type-library registration, which only win32 has: the posix platform serves IDispatch
// without type libraries. type_library_win32.cpp and type_library_posix.cpp implement it.
#pragma once

#include "kit/platform.h"

namespace zrpb {

bool PlatformHasTypeLibraries();

// Both raise CommandError naming the failing call.
void RegisterTypeLibrary(const kit::WString &path);
void UnregisterTypeLibrary(const kit::WString &path);

} // namespace zrpb
