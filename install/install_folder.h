// InstallFolder: finds the plugin modules of one folder (and, on request, of its sub-folders),
// loads each in turn, calls its DllInstall(TRUE, NULL) and unloads it again.
#pragma once

#include "kit/platform.h"
#include "install/installation_scope.h"

namespace install {

// pattern is the file-name pattern of the platform's file search ("*.dll", "*.*"); it selects
// the sub-folders that are entered as well as the files. Nothing is reported: a folder that
// cannot be searched, a file that does not load, a module without the entry point and a
// failing entry point are all passed over. After each DllInstall returns, the changes that
// the modules made so far are written when they are due. earlier: the module records as the
// installation found them, whose plugins a module's new record keeps (RunModuleKeeping).
void InstallFolder(LPCWSTR folder, LPCWSTR pattern, bool recurse, LONG traceFlags, const ModuleRecords &earlier,
                   InstallationScope &installation) noexcept;

} // namespace install
