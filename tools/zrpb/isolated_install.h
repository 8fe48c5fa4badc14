// The bulk installation with each module in a child process of the tool: the child runs the
// hidden command "install-module" on one module and reports by its exit status how that went.
#pragma once

#include "tools/zrpb/install_report.h"

#include "kit/platform.h"

#include <vector>

namespace zrpb {

struct InstallRequest {
    kit::WString folder;
    kit::WString extension; // empty: every file
    bool recurse = false;
    bool trace = false;
    bool showProgress = false;
    double timeoutSeconds = 30;
};

// The exit statuses of "install-module". They start far from 0 and 1 so that a module that
// ends the process itself with a common status is not taken for a report.
enum ChildStatus : int {
    ChildInstalled = 64,
    ChildNotLoadable = 65,
    ChildNoEntryPoint = 66,
    ChildEntryFailed = 67,
    ChildExitedDuringInstall = 68,
};

std::vector<ModuleReport> InstallIsolated(const InstallRequest &request);

} // namespace zrpb
