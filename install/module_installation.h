// The installation of single modules that the service's IZRPBModuleInstallation runs: a
// caller that chooses the modules (the tool's worker process) installs them one by one in one
// installation scope, whose collected changes reach the file together.
#pragma once

#include "registration/module_installation_runner.h"

namespace install {

// The table the module hands the service at start-up.
const ModuleInstallationRunner &TheModuleInstallationRunner() noexcept;

} // namespace install
