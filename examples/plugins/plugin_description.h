// What an example plugin module tells the catalogue about its plugin, and the two calls its
// DllInstall makes: register the description on install, remove it on uninstall.
#pragma once

#include "kit/platform.h"

#include <initializer_list>

namespace media {

// A text in one language, keyed by the language's code ("EN", "DE"). The catalogue upper-cases
// the keys, so a host asks for "en" or "EN" alike.
struct LocalizedText {
    const OLECHAR *language;
    const OLECHAR *text;
};

struct PluginDescription {
    CLSID plugin;
    GUID category;
    const OLECHAR *company;
    const OLECHAR *product;
    const OLECHAR *copyright;
    const OLECHAR *version;
    std::initializer_list<LocalizedText> visibleNames;
    std::initializer_list<LocalizedText> descriptions;
    // Hosts list a category in ascending sort order; plugins without one come last.
    const OLECHAR *sortOrder;
    std::initializer_list<IID> interfaces;
};

// Writes the whole description to the catalogue in one commit.
HRESULT RegisterPlugin(const PluginDescription &description) noexcept;

// S_FALSE when the catalogue held no description of the plugin.
HRESULT UnregisterPlugin(REFCLSID plugin, REFGUID category) noexcept;

// The body of every example's DllInstall: install registers, uninstall removes. The command
// line is not used by these plugins.
HRESULT InstallPlugin(BOOL install, const PluginDescription &description) noexcept;

} // namespace media
