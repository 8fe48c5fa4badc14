// zrpb register PLUGIN CATEGORY [changes]: opens the description, applies the changes and
// commits it. What the options do not mention stays as stored.
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/guid_text.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

#include <tuple>

namespace zrpb {

namespace {

using kit::BString;

// A new BSTR for every text, an empty one included: the writer takes a null BSTR as a
// missing argument.
BString Text(const std::string &utf8) { return BString(kit::FromUtf8(utf8)); }

using TextSetter = HRESULT (STDMETHODCALLTYPE IZRPBPluginRegistration::*)(BSTR);
using PairSetter = HRESULT (STDMETHODCALLTYPE IZRPBPluginRegistration::*)(BSTR, BSTR);

struct TextOption {
    const char *option;
    TextSetter setter;
    const char *operation;
};
const TextOption TextOptions[] = {
    {"company", &IZRPBPluginRegistration::SetCompany, "IZRPBPluginRegistration::SetCompany"},
    {"product", &IZRPBPluginRegistration::SetProduct, "IZRPBPluginRegistration::SetProduct"},
    {"copyright", &IZRPBPluginRegistration::SetCopyright, "IZRPBPluginRegistration::SetCopyright"},
    {"version", &IZRPBPluginRegistration::SetVersion, "IZRPBPluginRegistration::SetVersion"},
};

struct PairOption {
    const char *option;
    PairSetter setter;
    const char *operation;
};
const PairOption PairOptions[] = {
    {"name", &IZRPBPluginRegistration::SetVisibleName, "IZRPBPluginRegistration::SetVisibleName"},
    {"description", &IZRPBPluginRegistration::SetDescription, "IZRPBPluginRegistration::SetDescription"},
    {"property", &IZRPBPluginRegistration::SetProperty, "IZRPBPluginRegistration::SetProperty"},
};

// Every change, checked before anything is opened, so bad usage changes nothing.
struct Changes {
    std::vector<std::pair<const TextOption *, std::string>> texts;
    std::vector<std::tuple<const PairOption *, std::string, std::string>> pairs;
    std::vector<std::string> removedProperties;
    bool clearInterfaces = false;
    std::vector<GUID> interfaces;
};

Changes ReadChanges(const ParsedCommand &arguments)
{
    Changes changes;
    for (const TextOption &option : TextOptions)
        if (auto value = arguments.Value(option.option)) changes.texts.emplace_back(&option, *value);
    for (const PairOption &option : PairOptions)
        for (const std::string &assignment : arguments.Values(option.option)) {
            // An empty key would be stored as the table key's own unnamed value, where no
            // reader finds it again: refused here rather than lost there.
            auto [key, text] = SplitAssignment(assignment, option.option);
            changes.pairs.emplace_back(&option, std::move(key), std::move(text));
        }
    for (const std::string &name : arguments.Values("remove-property")) {
        if (name.empty()) ThrowUsage("--remove-property needs a property name");
        changes.removedProperties.push_back(name);
    }
    changes.clearInterfaces = arguments.Flag("clear-interfaces");
    for (const std::string &iid : arguments.Values("interface"))
        changes.interfaces.push_back(GuidArgument(iid, "interface"));
    return changes;
}

void Apply(IZRPBPluginRegistration *registration, const Changes &changes)
{
    for (const auto &[option, value] : changes.texts)
        ThrowIfFailed((registration->*option->setter)(Text(value).Get()), option->operation);
    // Removals before the new properties, so that removing and setting one name stores it.
    for (const std::string &name : changes.removedProperties)
        ThrowIfFailed(registration->RemoveProperty(Text(name).Get()), "IZRPBPluginRegistration::RemoveProperty");
    for (const auto &[option, key, text] : changes.pairs)
        ThrowIfFailed((registration->*option->setter)(Text(key).Get(), Text(text).Get()),
                      option->operation);
    // Clearing before adding: --clear-interfaces with --interface replaces the set.
    if (changes.clearInterfaces)
        ThrowIfFailed(registration->ClearInterfaces(), "IZRPBPluginRegistration::ClearInterfaces");
    for (const GUID &iid : changes.interfaces)
        ThrowIfFailed(registration->AddInterface(iid), "IZRPBPluginRegistration::AddInterface");
}

int Run(const ParsedCommand &arguments)
{
    const GUID plugin = AddressArgument(arguments.Positional()[0], "plugin");
    const GUID category = AddressArgument(arguments.Positional()[1], "category");
    const Changes changes = ReadChanges(arguments);
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    kit::ComPtr<IZRPBPluginRegistration> registration;
    ThrowIfFailed(service->CreatePluginRegistration(plugin, category, &registration),
                  "IZRPBRegistration::CreatePluginRegistration");
    Apply(registration.Get(), changes);
    ThrowIfFailed(registration->Commit(), "IZRPBPluginRegistration::Commit");
    WriteOut("registered " + GuidText(plugin) + " in category " + GuidText(category) + "\n");
    return ExitSuccess;
}

} // namespace

const Command &RegisterCommand()
{
    static const Command command{
        {"register",
         "PLUGIN CATEGORY",
         "Registers a plugin or changes its registration.",
         {{"company", OptionKind::Value, "TEXT", "the company text"},
          {"product", OptionKind::Value, "TEXT", "the product text"},
          {"copyright", OptionKind::Value, "TEXT", "the copyright text"},
          {"version", OptionKind::Value, "TEXT", "the version text"},
          {"name", OptionKind::Repeated, "KEY=TEXT", "a visible name (KEY is stored upper-cased, e.g. EN)"},
          {"description", OptionKind::Repeated, "KEY=TEXT", "a description (KEY as for --name)"},
          {"property", OptionKind::Repeated, "NAME=VALUE", "a property; SortOrder=N sets the sort order"},
          {"remove-property", OptionKind::Repeated, "NAME", "removes a property"},
          {"interface", OptionKind::Repeated, "IID", "adds an interface the plugin implements"},
          {"clear-interfaces", OptionKind::Flag, "", "removes the stored interfaces first"}},
         2,
         2,
         "Opens the plugin's description (the stored one, or an empty one), applies the\n"
         "changes and commits it. The changes apply in this order whatever their order on the\n"
         "command line: the texts, property removals, names, descriptions and properties, the\n"
         "clearing of the interfaces, the interfaces added."},
        Run};
    return command;
}

} // namespace zrpb
