// zrpb show PLUGIN CATEGORY: one plugin's whole description.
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
    const GUID plugin = AddressArgument(arguments.Positional()[0], "plugin");
    const GUID category = AddressArgument(arguments.Positional()[1], "category");
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    // Read from the enumeration, which lists only what is stored: opening the pair for
    // registration would hand out an empty description for a plugin that is not there.
    const kit::WString wanted = kit::FromUtf8(GuidText(plugin));
    for (const PluginRecord &record : ReadPlugins(service.Get(), category)) {
        if (record.plugin != wanted) continue;
        if (arguments.Flag("json")) {
            JsonWriter writer;
            WritePluginJson(writer, record);
            WriteOut(writer.Text());
        } else {
            WriteOut(PluginText(record));
        }
        return ExitSuccess;
    }
    ThrowRefused("plugin " + GuidText(plugin) + " is not registered in category " + GuidText(category));
}

} // namespace

const Command &ShowCommand()
{
    static const Command command{
        {"show",
         "PLUGIN CATEGORY",
         "Shows a plugin's whole description.",
         {{"json", OptionKind::Flag, "", "write JSON instead of text"}},
         2,
         2,
         "The four texts, the sort order, the visible names, descriptions and properties with\n"
         "their keys, and the interfaces. Exit status 1 when the plugin is not registered."},
        Run};
    return command;
}

} // namespace zrpb
