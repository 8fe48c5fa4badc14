// A plugin module whose DllInstall reports a failure.
#include "kit/platform.h"

STDAPI DllInstall(BOOL, LPCWSTR) { return E_ACCESSDENIED; }
