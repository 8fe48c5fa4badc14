// A plugin module with a dependency of the project's own (not a system module, of which Wine
// has built-in versions): its DllInstall returns what the dependency it was loaded with says.
#include "kit/platform.h"

extern "C" HRESULT E2eDependencyAnswer();

STDAPI DllInstall(BOOL, LPCWSTR) { return E2eDependencyAnswer(); }
