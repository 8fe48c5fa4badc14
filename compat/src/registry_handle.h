// Registry handles: per-process objects that name a key by its path and its id. The
// predefined keys are fixed values that stand for their hives and need no object.
#pragma once

#include "registry_tree.h"

namespace wincompat::registry {

struct KeyRef {
    KeyPath path;
    uint64_t id = 0;
    REGSAM access = 0;
    bool predefined = false;
};

// False for a value that is neither a predefined key nor a handle that is still open. A
// predefined key that RegOverridePredefKey replaced resolves to the replacement's key.
bool ResolveHandle(HKEY key, KeyRef &out);
bool IsPredefined(HKEY key);
// RegOverridePredefKey: replacement is an open handle (not a predefined key), or null to
// restore the key.
LSTATUS OverridePredefined(HKEY key, HKEY replacement);
HKEY OpenHandle(const KeyPath &path, uint64_t id, REGSAM access);
bool CloseHandle(HKEY key);

// The rights a handle opened with `desired` holds, with the generic rights mapped.
REGSAM GrantedAccess(REGSAM desired);

// Maps the per-user and machine class folders onto HKEY_CLASSES_ROOT, which here is the
// one class store (Windows merges them into it).
KeyPath NormalizePath(KeyPath path);

} // namespace wincompat::registry
