// PluginRecord: one plugin description as the tool reads it through IZRPBPluginInfo, every
// field in the interfaces' UTF-16 and the tables in the order the collections hand them out.
#pragma once

#include "kit/platform.h"
#include "store/sort_order_text.h"

#include <string_view>
#include <vector>

namespace zrpb {

struct TextEntry {
    kit::WString key;
    kit::WString text;
};

struct PluginRecord {
    kit::WString plugin;
    kit::WString category;
    kit::WString company;
    kit::WString product;
    kit::WString copyright;
    kit::WString version;
    std::vector<TextEntry> visibleNames;
    std::vector<TextEntry> descriptions;
    std::vector<TextEntry> properties;
    std::vector<kit::WString> interfaces;
    LONG sortOrder = 0;
};

// What a line of "zrpb list CATEGORY" shows of a plugin.
struct ListedPlugin {
    kit::WString plugin;
    kit::WString name; // the visible name in the language asked for, as VisibleName chooses it
    kit::WString company;
    kit::WString version;
    LONG sortOrder = 0;
    bool hasSortOrder = false;
};

// The entry whose key equals key with the ASCII letters folded, as the catalogue's tables
// compare keys; null when there is none.
const TextEntry *FindEntry(const std::vector<TextEntry> &table, std::string_view key);

// The visible name in language (for instance "EN"), else the first name stored, else empty.
kit::WString VisibleName(const std::vector<TextEntry> &visibleNames, std::string_view language);

// Whether the plugin has the "SortOrder" property; without it, it sorts last.
bool HasSortOrder(const PluginRecord &plugin);

} // namespace zrpb
