// A plugin module whose DllInstall faults: an in-process installation would die with it.
#include "kit/platform.h"

namespace {

// Read at run time, so the compiler cannot see the null pointer and drop the write.
int *volatile g_nowhere = nullptr;

} // namespace

STDAPI DllInstall(BOOL, LPCWSTR)
{
    *g_nowhere = 1;
    return S_OK;
}
