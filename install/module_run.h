// RunModule: one module of an installation, loaded, its DllInstall(TRUE, NULL) called, and
// unloaded again, with the trace of each step and the outcome the records keep.
#pragma once

#include "install/install_trace.h"
#include "install/installation_scope.h"
#include "install/module_changes.h"

#include <ZRPluginBase.h>

namespace install {

// The entry point every plugin module exports for the bulk installation.
using DllInstallEntry = HRESULT(STDAPICALLTYPE *)(BOOL install, LPCWSTR commandLine);

struct ModuleOutcome {
    ZRPBModuleOutcome result = ZRPBModuleNotLoadable;
    LONG code = 0; // DllInstall's HRESULT, or the loader's error
};

// The one place where a module is loaded, its DllInstall called and the module freed again:
// the plugins that its commits described come back in plugins. What is to be checked of a
// module before it is loaded, and how it is loaded, belongs here.
ModuleOutcome LoadAndInstall(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                             std::vector<ModulePlugin> &plugins) noexcept;

// After DllInstall returns, the changes the modules made so far are written when they are due.
// earlier: when given, the plugins that an earlier version of the module registered; those it
// no longer registers lose their registrations once it is installed.
ModuleOutcome RunModule(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                        const std::vector<ModulePlugin> *earlier = nullptr) noexcept;

} // namespace install

namespace install {

// The same for a worker whose changes another process writes (InstallationScope::HandOver):
// nothing is recorded or written; changes receives the module's operations and its record.
ModuleOutcome HandOverModule(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                             ModuleChanges &changes) noexcept;

} // namespace install
