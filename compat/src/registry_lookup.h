// A value read in one pass over the store, for the platform's own callers (activation), which
// want a value and no handle: one look at the file, and a key and value that belong together.
#pragma once

#include "registry_tree.h"

namespace wincompat::registry {

// The value `name` of the key at `path`, a path as the store keeps it (hive name first, the
// classes under HKEY_CLASSES_ROOT); ERROR_FILE_NOT_FOUND when the key
// or the value does not exist, else the store's errors as the registry functions report them.
LSTATUS ReadValue(const KeyPath &path, const Text &name, DWORD &type, std::vector<BYTE> &data);

} // namespace wincompat::registry
