// Commits and removals of plugin descriptions while a bulk installation runs: collected by
// the store (store/collected_changes.h) instead of written at once.
#pragma once

#include "store/xml_registry.h"

// Whether a commit or removal of (plugin, category) is collected now. Addresses with a null
// GUID on either side are always written at once.
bool IsCollected(REFCLSID plugin, REFGUID category) noexcept;

// The plugin key to commit into: the description as this process sees it now, in a document
// of its own (OpenPluginKey's counterpart).
HRESULT OpenCollectedPluginKey(REFCLSID plugin, REFGUID category, CXmlRegistry &key);
// Hands the committed key over to the collection.
HRESULT CollectPluginKey(REFCLSID plugin, REFGUID category, const CXmlRegistry &key);
// S_OK when the plugin was registered in the category, S_FALSE when it was not.
HRESULT CollectPluginRemoval(REFCLSID plugin, REFGUID category);
