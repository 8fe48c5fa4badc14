// What the process holds, for level 10 of the validation: its open handles (file descriptors
// on posix) and its memory (private bytes on Windows, the resident set on posix).
#pragma once

namespace zrpb {

struct ProcessUsage {
    long handles = 0;
    long long memoryBytes = 0;
};

ProcessUsage CurrentProcessUsage();

} // namespace zrpb
