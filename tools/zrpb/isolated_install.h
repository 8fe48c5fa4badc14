// The safe installation, the tool's default: the modules are installed by a worker process of
// the tool (install_worker.h) that the tool watches. A module that crashes the worker, ends
// its process or takes longer than the time limit is reported, and a new worker takes the
// modules after it, together with those whose changes the dead worker had not yet written.
#pragma once

#include "tools/zrpb/install_report.h"

#include "kit/platform.h"

#include <ZRPluginBase.h>

#include <functional>
#include <vector>

namespace zrpb {

struct InstallRequest {
    kit::WString folder;
    std::vector<kit::WString> modules; // "--module": these files instead of the folder's search
    kit::WString extension; // empty: every file
    bool recurse = false;
    bool trace = false;
    bool showProgress = false;
    double timeoutSeconds = 30;
    unsigned jobs = 1; // workers at once
};

struct WorkerRun {
    kit::WString path;
    LONG flags = 0; // IZRPBModuleInstallation::InstallModule's
};

// Installs modules with request.jobs workers and reports on each, in the order of modules.
// What the modules changed is applied by this process, in that order, within the running
// installation of installation (BeginInstallation), so the files are the same for any number
// of workers. Every module ends up with a report; onOutsideOutcome is called once for each
// module whose end only the tool saw (ZRPBModuleCrashed, ZRPBModuleEndedProcess,
// ZRPBModuleTimedOut and its code), in the same order.
std::vector<ModuleReport> InstallInWorker(const InstallRequest &request, const std::vector<WorkerRun> &modules,
                                          IZRPBModuleInstallation &installation,
                                          const std::function<void(const kit::WString &, LONG, LONG)> &onOutsideOutcome);

// What a module's outcome tells the user (empty for an installed module).
std::string OutcomeReason(LONG outcome, LONG code);

} // namespace zrpb
