// The forms in which plugin descriptions leave the tool: JSON objects with every field, the
// full text of "zrpb show", and the one-line row of "zrpb list CATEGORY".
#pragma once

#include "tools/zrpb/command_line.h"
#include "tools/zrpb/json_writer.h"
#include "tools/zrpb/plugin_record.h"
#include "tools/zrpb/text_columns.h"

#include <string>
#include <string_view>

namespace zrpb {

// {"plugin", "category", "company", "product", "copyright", "version", "sortOrder",
//  "visibleNames": {...}, "descriptions": {...}, "properties": {...}, "interfaces": [...]}
void WritePluginJson(JsonWriter &json, const PluginRecord &plugin);
// {"category", "plugins": [...]}
void WriteCategoryJson(JsonWriter &json, const kit::WString &category, const std::vector<PluginRecord> &plugins);

std::string PluginText(const PluginRecord &plugin);

// The header and the rows of a category listing.
void AddListHeader(TextColumns &table);
void AddListRow(TextColumns &table, const ListedPlugin &plugin);
// The whole listing: the header and a row for each plugin.
std::string ListingText(const std::vector<ListedPlugin> &plugins);

// The options of the commands that write listings.
inline constexpr OptionSpec kLanguageOption{"lang", OptionKind::Value, "KEY",
                                            "the visible name to show (default EN; else the first one stored)"};
inline constexpr OptionSpec kJsonOption{"json", OptionKind::Flag, "", "write JSON instead of text"};

} // namespace zrpb
