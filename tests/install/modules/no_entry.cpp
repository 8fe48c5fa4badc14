// A module that loads but exports no DllInstall: the installation must unload it again.
#include "kit/platform.h"

STDAPI NotTheInstallEntry(BOOL, LPCWSTR) { return S_OK; }
