// The module's four exports, in the kit's one order for a module with a proxy/stub part.
#include "module/plugin_base_module.h"
#include "kit/module_entry_points.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    return kit::GetClassObjectProxyStubFirst(theModule, rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return kit::CanUnloadNowProxyStubFirst(theModule); }

STDAPI DllRegisterServer() { return kit::RegisterServerWithProxyStub(theModule); }

STDAPI DllUnregisterServer() { return kit::UnregisterServerWithProxyStub(theModule); }
