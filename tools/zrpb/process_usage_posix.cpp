#include "tools/zrpb/process_usage.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>

namespace zrpb {

ProcessUsage CurrentProcessUsage()
{
    ProcessUsage usage;
    if (DIR *folder = opendir("/proc/self/fd")) {
        while (const dirent *entry = readdir(folder))
            if (entry->d_name[0] != '.') ++usage.handles;
        closedir(folder);
    }
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        long long size = 0, resident = 0;
        if (std::fscanf(statm, "%lld %lld", &size, &resident) == 2) usage.memoryBytes = resident * sysconf(_SC_PAGESIZE);
        std::fclose(statm);
    }
    return usage;
}

} // namespace zrpb
