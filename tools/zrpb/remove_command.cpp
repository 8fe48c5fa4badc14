// zrpb remove PLUGIN CATEGORY: removes a plugin's registration and its place in the module records.
#include "tools/zrpb/catalogue_reader.h"
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/guid_text.h"

#include "kit/text_conversion.h"

#include <algorithm>

namespace zrpb {

namespace {

int Run(const ParsedCommand &arguments)
{
    const GUID plugin = AddressArgument(arguments.Positional()[0], "plugin");
    const GUID category = AddressArgument(arguments.Positional()[1], "category");
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    const std::string notRegistered =
        "plugin " + GuidText(plugin) + " is not registered in category " + GuidText(category);
    // Removing from a category the file does not hold would leave an empty key for it behind,
    // which "zrpb list" would then show as a category.
    const std::vector<kit::WString> categories = ReadCategories(service.Get());
    if (std::find(categories.begin(), categories.end(), kit::FromUtf8(GuidText(category))) == categories.end())
        ThrowRefused(notRegistered);
    const HRESULT hr = service->RemovePluginRegistration(plugin, category);
    ThrowIfFailed(hr, "IZRPBRegistration::RemovePluginRegistration");
    if (hr == S_FALSE) ThrowRefused(notRegistered);
    // The module that registered the plugin is no longer its registrant: "zrpb modules" stops
    // listing it there, and the module's next installation has nothing of it to remove.
    kit::ComPtr<IZRPBModuleInstallation2> records;
    ThrowIfFailed(service.QueryInterface(IID_IZRPBModuleInstallation2, records), "QueryInterface(IZRPBModuleInstallation2)");
    ThrowIfFailed(records->ForgetModulePlugin(plugin, category), "IZRPBModuleInstallation2::ForgetModulePlugin");
    WriteOut("removed " + GuidText(plugin) + " from category " + GuidText(category) + "\n");
    return ExitSuccess;
}

} // namespace

const Command &RemoveCommand()
{
    static const Command command{
        {"remove",
         "PLUGIN CATEGORY",
         "Removes a plugin's registration, and takes it out of the module records that list it.",
         {},
         2,
         2,
         "Exit status 1 when the plugin is not registered in that category."},
        Run};
    return command;
}

} // namespace zrpb
