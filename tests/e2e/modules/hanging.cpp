// A plugin module whose DllInstall never returns. With E2E_HANGING_PID_FILE set it first
// writes its process id there, so that a test can tell whether the process still runs.
#include "kit/platform.h"

#include <cstdio>
#include <cstdlib>

STDAPI DllInstall(BOOL, LPCWSTR)
{
    if (const char *path = std::getenv("E2E_HANGING_PID_FILE")) {
        if (std::FILE *file = std::fopen(path, "w")) {
            std::fprintf(file, "%lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
            std::fclose(file);
        }
    }
    for (;;) Sleep(1000);
}
