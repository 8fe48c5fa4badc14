// RunModule: one module of an installation, loaded, its DllInstall(TRUE, NULL) called, and
// unloaded again, with the trace of each step and the outcome the records keep.
#pragma once

#include "install/install_trace.h"
#include "install/installation_scope.h"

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

// After DllInstall returns, the changes the modules made so far are written when they are due.
// earlier: when given, the plugins that an earlier version of the module registered; those it
// no longer registers lose their registrations once it is installed.
ModuleOutcome RunModule(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                        const std::vector<ModulePlugin> *earlier = nullptr,
                        ModuleLoading loading = ModuleLoading::AsNamed) noexcept;

} // namespace install
