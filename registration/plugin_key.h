// Where a description lives in the catalogue: the key {category}/{plugin} below the root, each
// part the GUID's registry text.
#pragma once

#include "store/xml_registry.h"

// GUID texts: braces and upper-case digits, 38 units and the terminator.
constexpr int GuidTextBuffer = 40;

// Opens (creating in the private copy when missing) the plugin key of (plugin, category) on a
// copy of the catalogue with the rights of access. A null category stops at the root key, a
// null plugin at the category key. A catalogue file that exists but could not be read fails
// with the read's HRESULT (a missing one is an empty catalogue). On failure key is the handle
// reached so far.
HRESULT OpenPluginKey(REFCLSID plugin, REFGUID category, DWORD access, CXmlRegistry &key);

// The same on a read-only copy, without creating anything: key is left unbound (S_FALSE)
// when the category or the plugin has no key. As above, a null category stops at the root
// key and a null plugin at the category key, and a file that could not be read fails.
HRESULT FindPluginKey(REFCLSID plugin, REFGUID category, CXmlRegistry &key);
