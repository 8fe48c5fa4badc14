#include "tools/zrpb/process_usage.h"

#include "kit/platform.h"

#include <psapi.h>

namespace zrpb {

ProcessUsage CurrentProcessUsage()
{
    ProcessUsage usage;
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles)) usage.handles = static_cast<long>(handles);
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters), sizeof counters))
        usage.memoryBytes = static_cast<long long>(counters.PrivateUsage);
    return usage;
}

} // namespace zrpb
