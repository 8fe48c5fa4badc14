// The four entry points of the module; on win32 ZRCollections.def gives them their ordinals.
#include "collections/collections_module.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    return collections::Module().GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return collections::Module().CanUnloadNow(); }

STDAPI DllRegisterServer() { return collections::Module().DllRegisterServer(); }

STDAPI DllUnregisterServer() { return collections::Module().DllUnregisterServer(); }
