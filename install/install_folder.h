// InstallFolder: finds the plugin modules of one folder (and, on request, of its sub-folders),
// loads each in turn, calls its DllInstall(TRUE, NULL) and unloads it again.
#pragma once

#include "kit/platform.h"

namespace install {

// The entry point every plugin module exports for the bulk installation.
using DllInstallEntry = HRESULT(STDAPICALLTYPE *)(BOOL install, LPCWSTR commandLine);

// pattern is the file-name pattern of the platform's file search ("*.dll", "*.*"); it selects
// the sub-folders that are entered as well as the files. Nothing is reported: a folder that
// cannot be searched, a file that does not load, a module without the entry point and a
// failing entry point are all passed over.
void InstallFolder(LPCWSTR folder, LPCWSTR pattern, bool recurse, LONG traceFlags) noexcept;

} // namespace install
