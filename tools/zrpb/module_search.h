// The search of a bulk installation, done by the tool itself for "install --isolated": the
// same platform file search (FindFirstFileW) with the same pattern ("*" and the extension,
// "*.*" without one), the same order, and sub-folders entered at the point where the search
// reports them, only when their own names match the pattern.
#pragma once

#include "kit/platform.h"

#include <vector>

namespace zrpb {

kit::WString SearchPattern(const kit::WString &extension);

struct UnreadableFolder {
    kit::WString path;
    DWORD error = 0;
};

// The module paths in the order the installation would try them. Paths that would not fit
// the installation's MAX_PATH buffers are passed over, as the installation does. With recurse
// each folder is searched once, however many links lead to it. unreadable, when given,
// receives the folders whose entries could not be listed.
std::vector<kit::WString> FindModules(const kit::WString &folder, const kit::WString &pattern, bool recurse,
                                      std::vector<UnreadableFolder> *unreadable = nullptr);

} // namespace zrpb
