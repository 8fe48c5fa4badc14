#include "tools/zrpb/type_library.h"

#include "tools/zrpb/command_error.h"

namespace zrpb {

bool PlatformHasTypeLibraries() { return false; }

void RegisterTypeLibrary(const kit::WString &) { ThrowCallFailure("LoadTypeLibEx", TYPE_E_CANTLOADLIBRARY); }

void UnregisterTypeLibrary(const kit::WString &) { ThrowCallFailure("UnRegisterTypeLib", TYPE_E_LIBNOTREGISTERED); }

} // namespace zrpb
