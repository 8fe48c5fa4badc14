#include "tools/zrpb/plugin_output.h"

#include "kit/text_conversion.h"

namespace zrpb {

namespace {

using kit::ToUtf8;

void WriteTable(JsonWriter &json, const char *name, const std::vector<TextEntry> &table)
{
    json.Key(name);
    json.BeginObject();
    for (const TextEntry &entry : table) {
        json.Key(entry.key);
        json.String(entry.text);
    }
    json.EndObject();
}

void AddTextSection(std::string &text, const char *title, const std::vector<TextEntry> &table)
{
    text += title;
    text += table.empty() ? " (none)\n" : "\n";
    TextColumns rows;
    for (const TextEntry &entry : table) rows.AddRow({"  " + ToUtf8(entry.key), ToUtf8(entry.text)});
    text += rows.Text();
}

std::string SortOrderText(bool hasSortOrder, LONG sortOrder)
{
    return hasSortOrder ? std::to_string(sortOrder) : std::string("-");
}

} // namespace

void WritePluginJson(JsonWriter &json, const PluginRecord &plugin)
{
    json.BeginObject();
    json.Key("plugin");
    json.String(plugin.plugin);
    json.Key("category");
    json.String(plugin.category);
    json.Key("company");
    json.String(plugin.company);
    json.Key("product");
    json.String(plugin.product);
    json.Key("copyright");
    json.String(plugin.copyright);
    json.Key("version");
    json.String(plugin.version);
    // What the catalogue sorts by: 2147483647 for a plugin without the SortOrder property.
    json.Key("sortOrder");
    json.Number(plugin.sortOrder);
    WriteTable(json, "visibleNames", plugin.visibleNames);
    WriteTable(json, "descriptions", plugin.descriptions);
    WriteTable(json, "properties", plugin.properties);
    json.Key("interfaces");
    json.BeginArray();
    for (const kit::WString &iid : plugin.interfaces) json.String(iid);
    json.EndArray();
    json.EndObject();
}

void WriteCategoryJson(JsonWriter &json, const kit::WString &category, const std::vector<PluginRecord> &plugins)
{
    json.BeginObject();
    json.Key("category");
    json.String(category);
    json.Key("plugins");
    json.BeginArray();
    for (const PluginRecord &plugin : plugins) WritePluginJson(json, plugin);
    json.EndArray();
    json.EndObject();
}

std::string PluginText(const PluginRecord &plugin)
{
    TextColumns head;
    head.AddRow({"Plugin", ToUtf8(plugin.plugin)});
    head.AddRow({"Category", ToUtf8(plugin.category)});
    head.AddRow({"Company", ToUtf8(plugin.company)});
    head.AddRow({"Product", ToUtf8(plugin.product)});
    head.AddRow({"Copyright", ToUtf8(plugin.copyright)});
    head.AddRow({"Version", ToUtf8(plugin.version)});
    head.AddRow({"Sort order", SortOrderText(HasSortOrder(plugin), plugin.sortOrder)});
    std::string text = head.Text();
    AddTextSection(text, "Visible names", plugin.visibleNames);
    AddTextSection(text, "Descriptions", plugin.descriptions);
    AddTextSection(text, "Properties", plugin.properties);
    text += plugin.interfaces.empty() ? "Interfaces (none)\n" : "Interfaces\n";
    for (const kit::WString &iid : plugin.interfaces) text += "  " + ToUtf8(iid) + "\n";
    return text;
}

void AddListHeader(TextColumns &table) { table.AddRow({"PLUGIN", "NAME", "COMPANY", "VERSION", "SORT ORDER"}); }

void AddListRow(TextColumns &table, const ListedPlugin &plugin)
{
    table.AddRow({ToUtf8(plugin.plugin), ToUtf8(plugin.name), ToUtf8(plugin.company), ToUtf8(plugin.version),
                  SortOrderText(plugin.hasSortOrder, plugin.sortOrder)});
}

std::string ListingText(const std::vector<ListedPlugin> &plugins)
{
    TextColumns table;
    AddListHeader(table);
    for (const ListedPlugin &plugin : plugins) AddListRow(table, plugin);
    return table.Text();
}

} // namespace zrpb
