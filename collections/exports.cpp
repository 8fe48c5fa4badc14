// The four entry points of the module, in the kit's one order for a module with a proxy/stub
// part; on win32 ZRCollections.def gives them their ordinals.
#include "collections/collections_module.h"
#include "kit/module_entry_points.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    return kit::GetClassObjectProxyStubFirst(collections::Module(), rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return kit::CanUnloadNowProxyStubFirst(collections::Module()); }

STDAPI DllRegisterServer() { return kit::RegisterServerWithProxyStub(collections::Module()); }

STDAPI DllUnregisterServer() { return kit::UnregisterServerWithProxyStub(collections::Module()); }
