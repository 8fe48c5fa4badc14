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

// How the module is loaded: the bulk installation loads what it finds as the host's own calls
// would (LoadLibraryW, its dependencies on the default search path); the single modules that
// the tool chooses are loaded by their full paths with the safe search (kit/module_loading.h).
enum class ModuleLoading { AsNamed, ByFullPath };

// The one place where a module is loaded, its DllInstall called and the module freed again:
// the plugins that its commits described come back in plugins. Where the module lies is
// checked by the tool before it hands the module to a worker.
ModuleOutcome LoadAndInstall(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                             std::vector<ModulePlugin> &plugins, ModuleLoading loading) noexcept;

// After DllInstall returns, the changes the modules made so far are written when they are due.
// earlier: when given, the plugins that an earlier version of the module registered; those it
// no longer registers lose their registrations once it is installed.
ModuleOutcome RunModule(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                        const std::vector<ModulePlugin> *earlier = nullptr,
                        ModuleLoading loading = ModuleLoading::AsNamed) noexcept;

// For the host's bulk installation, which removes nothing: a module installed that no longer
// registers a plugin of its earlier record (kept) leaves it registered, and so its record keeps
// listing it, unless the module removed it itself. Thus no registered plugin is left without
// the module that made it, and the tool's next installation of the module can still drop it.
ModuleOutcome RunModuleKeeping(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                               const std::vector<ModulePlugin> &kept) noexcept;

} // namespace install

namespace install {

// The same for a worker whose changes another process writes (InstallationScope::HandOver):
// nothing is recorded or written; changes receives the module's operations and its record.
ModuleOutcome HandOverModule(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                             ModuleChanges &changes) noexcept;

} // namespace install
