// What the collections module does differently on each platform, behind one set of calls:
// the proxy/stub part (win32 only carries generated marshalling code) and the embedded type
// library. The registry scripts are read as the server's are (kit/script_resource.h). module_platform_win32.cpp and
// module_platform_posix.cpp implement it; the build picks one.
#pragma once

#include "kit/platform.h"

namespace collections::platform {

// The proxy/stub part's class objects; CLASS_E_CLASSNOTAVAILABLE where there is none.
HRESULT ProxyStubGetClassObject(REFCLSID clsid, REFIID iid, void **object) noexcept;
// S_OK when the proxy/stub part holds nothing that keeps the module loaded.
HRESULT ProxyStubCanUnloadNow() noexcept;
HRESULT RegisterProxyStub() noexcept;
HRESULT UnregisterProxyStub() noexcept;

// The type library carried by the module at modulePath, for the dual interface's IDispatch.
HRESULT RegisterTypeLibrary(const kit::WString &modulePath) noexcept;
HRESULT UnregisterTypeLibrary() noexcept;


} // namespace collections::platform
