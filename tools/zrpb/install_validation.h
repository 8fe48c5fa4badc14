// zrpb install --validate[=N]: the modules an installation is about to run are validated first
// (validation_run.h, at level N, at most 8: level 9 would run their uninstall), and those that
// fail are not run: each is recorded as quarantined (ZRPBModuleFailedValidation, so that
// installations skip it until its file changes or --retry), with its verdict beside the
// records naming the failed checks.
#pragma once

#include "tools/zrpb/install_report.h"

#include "kit/platform.h"

#include <ZRPluginBase.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zrpb {

// The level of --validate, or 0 without it; bad usage for a level outside 1 to 8.
int InstallValidationLevel(const std::optional<std::string> &value);

// The reports of the modules that failed, by their paths (UTF-8).
std::map<std::string, ModuleReport> RefuseInvalidModules(const std::vector<kit::WString> &modules, int level,
                                                        double timeoutSeconds, IZRPBModuleInstallation *records);

} // namespace zrpb
