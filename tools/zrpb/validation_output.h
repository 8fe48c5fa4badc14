// What "zrpb validate" prints: the text for people, JSON (--json) and a JUnit report for CI
// (--junit FILE), with one test case per check and plugin.
#pragma once

#include "tools/zrpb/validation_report.h"

#include "kit/platform.h"

#include <string>
#include <vector>

namespace zrpb {

std::string ValidationText(const std::vector<ModuleValidation> &modules, int level);
std::string ValidationJson(const std::vector<ModuleValidation> &modules, int level, unsigned seed);
std::string ValidationJunit(const std::vector<ModuleValidation> &modules, int level);

} // namespace zrpb
