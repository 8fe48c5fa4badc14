// The verdicts of "zrpb validate", kept in a file of their own beside the module records (the
// catalogue's path with ".verdicts" appended), so that the records file, which older tools
// read whole, keeps its format. One verdict a module, the last one:
//
//   ZRPluginBase module verdicts 1
//   verdict<TAB>PATH<TAB>LEVEL<TAB>WHEN<TAB>RESULT<TAB>CHECKS
//
// PATH is UTF-8 with "\\", tab and line feed written as "\\\\", "\\t" and "\\n", as in the
// records; LEVEL decimal; WHEN a FILETIME value (100 ns since 1601, UTC); RESULT "passed" or
// "failed"; CHECKS the failed checks' names separated by commas (empty for a pass). Lines of
// another kind are skipped, so that a later version can add some.
#pragma once

#include "kit/platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zrpb {

struct Verdict {
    std::string path; // UTF-8
    int level = 0;
    uint64_t when = 0;
    bool passed = false;
    std::vector<std::string> failedChecks;
};

kit::WString VerdictsPathOf(const kit::WString &cataloguePath);

std::vector<Verdict> ReadVerdicts(const kit::WString &cataloguePath);
// Replaces the verdicts of the same modules and writes the file anew (through a file beside
// it, moved over it).
void StoreVerdicts(const kit::WString &cataloguePath, const std::vector<Verdict> &verdicts);

const Verdict *FindVerdict(const std::vector<Verdict> &verdicts, const std::string &path);

// "level 5 passed" or "level 5 failed: identity, unload-after-release".
std::string VerdictText(const Verdict &verdict);

} // namespace zrpb
