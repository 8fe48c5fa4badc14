// Where a description lives in the catalogue: the key {category}/{plugin} below the root, each
// part the GUID's registry text (kit/guid_text.h), made once per GUID and handed to the store
// in the file's own form. A null category stops at the root key, a null plugin at the category
// key. A catalogue file that exists but could not be read fails with the read's HRESULT (a
// missing one is an empty catalogue).
#pragma once

#include "store/catalogue_operation.h"

// Opens (creating in the private copy when missing) the plugin key of (plugin, category) on a
// copy of the catalogue with the rights of access. On failure key is the handle reached so far.
HRESULT OpenPluginKey(REFCLSID plugin, REFGUID category, DWORD access, CXmlRegistry &key);

// The same on a read-only copy, without creating anything: key is left unbound (S_FALSE)
// when the category or the plugin has no key.
HRESULT FindPluginKey(REFCLSID plugin, REFGUID category, CXmlRegistry &key);

// Commits a description to the plugin key of (plugin, category): describe merges it into the
// key as the catalogue holds it when the change is made (store/catalogue_writer.h says when
// that is, in and outside a bulk installation).
HRESULT CommitPluginKey(REFCLSID plugin, REFGUID category, CCatalogueOperation::Describer describe);

// Removes the key of plugin below the category key (below the root for a null category, which
// removes the category named by plugin's text): S_OK when there was one, S_FALSE when not. A
// category without a key gets an empty one, which is written with the rest.
HRESULT RemovePluginKey(REFCLSID plugin, REFGUID category);
