// RunPluginInstallation: the bulk installation behind IZRPBInstallationHelperEx. The caller
// holds the service object's lock for the whole call.
#pragma once

#include "kit/platform.h"

namespace install {

// The longest arguments that fit the search buffers: a folder of MAX_PATH units including its
// terminator, and a pattern of 256 units made of "*", the extension and the terminator.
constexpr size_t MaxFolderLength = MAX_PATH - 1;
constexpr size_t MaxExtensionLength = 254;

// folder: null or empty for the folder of the process's executable. extension: appended to
// "*" as it stands ("dll" matches names ending in those letters, ".dll" only that
// extension); null or empty for ".*", which matches every name. recurse: non-zero to search
// sub-folders whose names match the pattern too. traceFlags: bit 0 prints each module's steps.
// S_OK whatever the modules did, unless the descriptions they committed could not be written
// at the end (then the failure of that write); E_INVALIDARG for a folder or extension longer than the
// maxima above, E_FAIL when the executable's folder cannot be worked out. In both failures
// nothing is searched.
HRESULT RunPluginInstallation(BSTR folder, BSTR extension, VARIANT_BOOL recurse, LONG traceFlags) noexcept;

} // namespace install
