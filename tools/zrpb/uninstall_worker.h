// "zrpb uninstall-worker FILE": the worker process of "zrpb uninstall". It loads the module,
// calls its DllInstall(FALSE, NULL) and frees it; its last line of standard output is
// "OUTCOME CODE" (ZRPBModuleOutcome and its code, decimal: ZRPBModuleInstalled when
// DllInstall returned success). Whatever the module does to the process is the parent's to
// find out.
#pragma once

#include "kit/platform.h"

#include <string>

namespace zrpb {

// Runs the module's DllInstall(FALSE) in a worker and waits at most timeoutSeconds: the reason
// it failed, as "zrpb install" words it, or empty when DllInstall returned success.
std::string UninstallInWorker(const kit::WString &module, double timeoutSeconds);

} // namespace zrpb
