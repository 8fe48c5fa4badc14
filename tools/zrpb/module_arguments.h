// The module files named on a command line ("install --module", "uninstall"), as the full
// paths that the installations record them by.
#pragma once

#include "tools/zrpb/command_line.h"

#include "kit/platform.h"

#include <string>
#include <vector>

namespace zrpb {

// Each path in full; refused (naming it) when a path names a folder, or, with mustExist, no
// file at all.
std::vector<kit::WString> ModuleFiles(const std::vector<std::string> &arguments, bool mustExist);

// The seconds of --timeout, the time one module's DllInstall may take: defaultSeconds without
// one, bad usage for anything but a number above 0 (and at most a day).
double TimeoutArgument(const ParsedCommand &arguments, double defaultSeconds);

} // namespace zrpb
