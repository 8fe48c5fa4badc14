// Where the catalogue lies: beside the module that contains the store, named like it with
// the extension ".cfg". Worked out at every access.
#pragma once

#include "kit/platform.h"

kit::WString GetRegistryPath();

// The rule on a given module path: its extension (the last "." of the last path component)
// replaced by ".cfg", or ".cfg" appended when there is none.
kit::WString RegistryPathFromModulePath(const kit::WString &modulePath);

// Test seam: makes GetRegistryPath answer path for the whole process, so that tests work on
// a scratch catalogue; an empty path restores the rule.
void SetRegistryPathForTesting(const kit::WString &path);
