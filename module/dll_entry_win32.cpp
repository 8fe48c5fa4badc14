#include "module/plugin_base_module.h"
#include "kit/proxy_stub.h"

// The proxy/stub part sees every notification first (it records the module instance at
// attach); a module whose kit parts failed to initialise then refuses to load.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (!PrxDllMain(instance, reason, reserved)) return FALSE;
    return theModule.DllMain(instance, reason, reserved);
}
