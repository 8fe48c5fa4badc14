// A plugin module whose DllInstall never returns.
#include "kit/platform.h"

STDAPI DllInstall(BOOL, LPCWSTR)
{
    for (;;) Sleep(1000);
}
