// The checks of "zrpb validate": each with the level from which it runs, its name and what it
// asks of a module, in the order they run. The help text, the reports and the verdicts all
// come from this one table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zrpb {

struct ValidationCheck {
    int level;
    std::string_view name;
    std::string_view rule;
};

const std::vector<ValidationCheck> &ValidationChecks();
const ValidationCheck *FindValidationCheck(std::string_view name);

// The highest level; a level is every check up to it.
constexpr int HighestValidationLevel = 10;
constexpr int DefaultValidationLevel = 5;
// The highest level an installation validates at: level 9 runs the module's uninstall.
constexpr int HighestInstallValidationLevel = 8;
// Level 10's rounds of the checks of levels 3 to 6.
constexpr int RepeatRounds = 100;
// What level 10 lets a process grow by over its rounds, after the first.
constexpr long RepeatHandleGrowth = 16;
constexpr long long RepeatMemoryGrowth = 4ll << 20;

// "  1  load             the module loads by its full path", a line a check.
std::string ValidationChecksHelp();

} // namespace zrpb
