// What the collections module does differently on each platform: the type library that the
// win32 module carries. The proxy/stub part (kit/proxy_stub.h) and the registry scripts
// (kit/script_resource.h) are the server's. module_platform_win32.cpp and
// module_platform_posix.cpp implement it; the build picks one.
#pragma once

#include "kit/platform.h"

namespace collections::platform {

// The type library carried by the module at modulePath, for the dual interface's IDispatch.
HRESULT RegisterTypeLibrary(const kit::WString &modulePath) noexcept;
HRESULT UnregisterTypeLibrary() noexcept;

} // namespace collections::platform
