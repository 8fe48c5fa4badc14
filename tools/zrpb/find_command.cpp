// zrpb find --implements IID [CATEGORY]: the plugins that implement an interface, in every
// category or in one, as the catalogue object lists them (ascending sort order; across
// categories, equal orders in the order of the categories in the file).
#include "tools/zrpb/catalogue_reader.h"
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/guid_text.h"
#include "tools/zrpb/plugin_output.h"

#include "kit/text_conversion.h"

namespace zrpb {

namespace {

int Run(const ParsedCommand &arguments)
{
    const std::optional<std::string> implements = arguments.Value("implements");
    if (!implements) ThrowUsage("zrpb find: --implements IID is required");
    if (arguments.Values("implements").size() > 1) ThrowUsage("zrpb find: --implements given twice; one interface at a time");
    const GUID iid = AddressArgument(*implements, "interface");
    const bool oneCategory = !arguments.Positional().empty();
    const GUID category = oneCategory ? AddressArgument(arguments.Positional()[0], "category") : GUID_NULL;
    const std::string language = arguments.Value("lang").value_or("EN");
    const ComApartment apartment;
    const kit::ComPtr<IZRPBCatalogue> catalogue = CreateCatalogue();
    if (arguments.Flag("json")) {
        JsonWriter writer;
        writer.BeginObject();
        writer.Key("implements");
        writer.String(kit::FromUtf8(GuidText(iid)));
        writer.Key("plugins");
        writer.BeginArray();
        for (const PluginRecord &plugin : ReadImplementing(catalogue.Get(), iid, category)) WritePluginJson(writer, plugin);
        writer.EndArray();
        writer.EndObject();
        WriteOut(writer.Text());
        return ExitSuccess;
    }
    const std::vector<ListedPlugin> plugins = ReadImplementingListing(catalogue.Get(), iid, category, language);
    if (plugins.empty()) {
        WriteError("zrpb find: no plugin implements " + GuidText(iid) + "\n");
        return ExitSuccess;
    }
    WriteOut(ListingText(plugins));
    return ExitSuccess;
}

} // namespace

const Command &FindCommand()
{
    static const Command command{
        {"find",
         "--implements IID [CATEGORY]",
         "Lists the plugins that implement an interface, in every category or in one.",
         {{"implements", OptionKind::Value, "IID", "the interface the plugins list among theirs (required)"},
          kLanguageOption,
          kJsonOption},
         0,
         1,
         "The lines are those of \"zrpb list CATEGORY\", in ascending sort order; across\n"
         "categories, plugins of one sort order come in the order of their categories in the\n"
         "file. --json writes every field of each plugin, with its category."},
        Run};
    return command;
}

} // namespace zrpb
