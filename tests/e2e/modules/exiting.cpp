// A plugin module whose DllInstall ends the whole process, with the status of success.
#include "kit/platform.h"

#include <cstdlib>

STDAPI DllInstall(BOOL, LPCWSTR)
{
    std::exit(0);
}
