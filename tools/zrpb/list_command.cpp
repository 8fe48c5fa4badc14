// zrpb list [CATEGORY]: the categories with their plugin counts, or one category's plugins
// in the catalogue's sort order.
#include "tools/zrpb/catalogue_reader.h"
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/guid_text.h"
#include "tools/zrpb/plugin_output.h"

#include "kit/text_conversion.h"

namespace zrpb {

namespace {

void ListCategories(IZRPBRegistration *service, bool json)
{
    const std::vector<CategorySummary> categories = ReadCategorySummaries(service);
    if (json) {
        JsonWriter writer;
        writer.BeginObject();
        writer.Key("categories");
        writer.BeginArray();
        for (const CategorySummary &summary : categories) {
            writer.BeginObject();
            writer.Key("category");
            writer.String(summary.category);
            writer.Key("pluginCount");
            writer.Number(static_cast<long long>(summary.pluginCount));
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        WriteOut(writer.Text());
        return;
    }
    TextColumns table;
    for (const CategorySummary &summary : categories)
        table.AddRow({kit::ToUtf8(summary.category),
                      std::to_string(summary.pluginCount) + (summary.pluginCount == 1 ? " plugin" : " plugins")});
    WriteOut(table.Text());
}

void ListPlugins(IZRPBRegistration *service, REFGUID category, const std::string &language, bool json)
{
    if (json) {
        JsonWriter writer;
        WriteCategoryJson(writer, kit::FromUtf8(GuidText(category)), ReadPlugins(service, category));
        WriteOut(writer.Text());
        return;
    }
    const std::vector<ListedPlugin> plugins = ReadListing(service, category, language);
    if (plugins.empty()) {
        WriteError("zrpb list: no plugins in category " + GuidText(category) + "\n");
        return;
    }
    WriteOut(ListingText(plugins));
}

int Run(const ParsedCommand &arguments)
{
    const bool json = arguments.Flag("json");
    const std::string language = arguments.Value("lang").value_or("EN");
    // Arguments are checked before the server is asked anything.
    const bool oneCategory = !arguments.Positional().empty();
    const GUID category = oneCategory ? AddressArgument(arguments.Positional()[0], "category") : GUID_NULL;
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    if (oneCategory)
        ListPlugins(service.Get(), category, language, json);
    else
        ListCategories(service.Get(), json);
    return ExitSuccess;
}

} // namespace

const Command &ListCommand()
{
    static const Command command{
        {"list",
         "[CATEGORY]",
         "Lists the categories, or the plugins of one category in the catalogue's sort order.",
         {kLanguageOption, kJsonOption},
         0,
         1,
         "Without CATEGORY: each category's GUID and its number of plugins. With CATEGORY: each\n"
         "plugin's CLSID, visible name, company, version and sort order (- when it has no\n"
         "\"SortOrder\" property and so comes last). --json writes every field of each plugin."},
        Run};
    return command;
}

} // namespace zrpb
