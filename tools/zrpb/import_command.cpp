// zrpb import FILE [--replace]: registers every description of a file that zrpb export wrote,
// each replaced whole, in one write of the catalogue; with --replace the catalogue becomes
// exactly the file's content. The whole file is read and checked before anything is written.
#include "tools/zrpb/catalogue_reader.h"
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/file_bytes.h"
#include "tools/zrpb/guid_text.h"
#include "tools/zrpb/json_reader.h"
#include "tools/zrpb/plugin_record.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"
#include "store/xml_characters.h"

#include <cstdio>

#include <algorithm>
#include <set>

namespace zrpb {

namespace {

using kit::BString;

// The reading's first complaint, with where it stands.
struct BadInput {
    int line;
    int column;
    std::string message;
};

[[noreturn]] void Bad(const JsonValue &at, const std::string &message) { throw BadInput{at.line, at.column, message}; }

const JsonValue &Expect(const JsonValue &value, JsonValue::Kind kind, const std::string &what)
{
    if (value.kind != kind)
        Bad(value, what + " must be " + KindName(kind) + ", not " + KindName(value.kind));
    return value;
}

// The setters take only what XML 1.0 can hold: checked here, for every text, before anything is
// written, so that no description of the file is refused half-way through the import.
// A surrogate counts as one character with its pair, and as one XML cannot hold without it (a
// \u escape of half a pair, which the export writes for a text an older version stored).
const kit::WString &XmlText(const JsonValue &at, const kit::WString &text, const std::string &what)
{
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00u);
        if (IsXmlCharacter(code)) continue;
        char shown[16];
        std::snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(code));
        Bad(at, what + " holds " + shown + ", which the catalogue (XML 1.0) cannot hold");
    }
    return text;
}

const JsonValue &Field(const JsonValue &object, const char *name, JsonValue::Kind kind, const std::string &owner)
{
    const JsonValue *member = object.Member(name);
    if (!member) Bad(object, owner + " has no \"" + name + "\"");
    return Expect(*member, kind, "\"" + std::string(name) + "\"");
}

std::string GuidField(const JsonValue &object, const char *name, const std::string &owner)
{
    const JsonValue &text = Field(object, name, JsonValue::Kind::String, owner);
    GUID guid;
    const std::string utf8 = kit::ToUtf8(text.text);
    if (FAILED(ParseGuid(utf8, guid))) Bad(text, "\"" + std::string(name) + "\": \"" + utf8 + "\" is not a GUID");
    return GuidText(guid);
}

std::vector<TextEntry> Table(const JsonValue &plugin, const char *name)
{
    std::vector<TextEntry> table;
    const std::string entry = "each entry of \"" + std::string(name) + "\"";
    for (const auto &[key, text] : Field(plugin, name, JsonValue::Kind::Object, "a plugin").members)
        table.push_back({XmlText(text, key, "the key of " + entry),
                         XmlText(text, Expect(text, JsonValue::Kind::String, entry).text, entry)});
    return table;
}

kit::WString Text(const JsonValue &plugin, const char *name)
{
    const JsonValue &text = Field(plugin, name, JsonValue::Kind::String, "a plugin");
    return XmlText(text, text.text, "\"" + std::string(name) + "\"");
}

PluginRecord ReadPluginValue(const JsonValue &value, const std::string &category)
{
    Expect(value, JsonValue::Kind::Object, "a plugin");
    PluginRecord plugin;
    plugin.plugin = kit::FromUtf8(GuidField(value, "plugin", "a plugin"));
    const std::string own = GuidField(value, "category", "a plugin");
    if (own != category) Bad(*value.Member("category"), "the plugin's category " + own + " is not its category's " + category);
    plugin.category = kit::FromUtf8(own);
    plugin.company = Text(value, "company");
    plugin.product = Text(value, "product");
    plugin.copyright = Text(value, "copyright");
    plugin.version = Text(value, "version");
    // Derived from the "SortOrder" property; checked, not imported.
    if (const JsonValue *sortOrder = value.Member("sortOrder")) Expect(*sortOrder, JsonValue::Kind::Number, "\"sortOrder\"");
    plugin.visibleNames = Table(value, "visibleNames");
    plugin.descriptions = Table(value, "descriptions");
    plugin.properties = Table(value, "properties");
    for (const JsonValue &iid : Field(value, "interfaces", JsonValue::Kind::Array, "a plugin").items) {
        GUID guid;
        const std::string utf8 = kit::ToUtf8(Expect(iid, JsonValue::Kind::String, "each interface").text);
        if (FAILED(ParseGuid(utf8, guid))) Bad(iid, "the interface \"" + utf8 + "\" is not a GUID");
        plugin.interfaces.push_back(kit::FromUtf8(GuidText(guid)));
    }
    return plugin;
}

std::vector<PluginRecord> ReadExport(const JsonValue &document, std::vector<kit::WString> &emptyCategories)
{
    Expect(document, JsonValue::Kind::Object, "the document");
    std::vector<PluginRecord> plugins;
    std::set<std::pair<kit::WString, kit::WString>> seen;
    for (const JsonValue &category : Field(document, "categories", JsonValue::Kind::Array, "the document").items) {
        Expect(category, JsonValue::Kind::Object, "a category");
        const std::string id = GuidField(category, "category", "a category");
        const JsonValue &listed = Field(category, "plugins", JsonValue::Kind::Array, "a category");
        if (listed.items.empty()) emptyCategories.push_back(kit::FromUtf8(id));
        for (const JsonValue &value : listed.items) {
            PluginRecord plugin = ReadPluginValue(value, id);
            if (!seen.insert({plugin.plugin, plugin.category}).second)
                Bad(value, "the plugin " + kit::ToUtf8(plugin.plugin) + " is in category " + id + " twice");
            plugins.push_back(std::move(plugin));
        }
    }
    return plugins;
}

void Set(HRESULT hr, const char *method) { ThrowIfFailed(hr, method); }

void Register(IZRPBRegistration *service, const PluginRecord &record)
{
    const BString plugin(record.plugin), category(record.category);
    // Replaced whole: what the catalogue held of it and the file does not say goes.
    Set(service->RemovePluginRegistrationStr(plugin.Get(), category.Get()), "IZRPBRegistration::RemovePluginRegistrationStr");
    kit::ComPtr<IZRPBPluginRegistration> writer;
    Set(service->CreatePluginRegistrationStr(plugin.Get(), category.Get(), &writer),
        "IZRPBRegistration::CreatePluginRegistrationStr");
    Set(writer->SetCompany(BString(record.company).Get()), "IZRPBPluginRegistration::SetCompany");
    Set(writer->SetProduct(BString(record.product).Get()), "IZRPBPluginRegistration::SetProduct");
    Set(writer->SetCopyright(BString(record.copyright).Get()), "IZRPBPluginRegistration::SetCopyright");
    Set(writer->SetVersion(BString(record.version).Get()), "IZRPBPluginRegistration::SetVersion");
    for (const TextEntry &entry : record.visibleNames)
        Set(writer->SetVisibleName(BString(entry.key).Get(), BString(entry.text).Get()), "IZRPBPluginRegistration::SetVisibleName");
    for (const TextEntry &entry : record.descriptions)
        Set(writer->SetDescription(BString(entry.key).Get(), BString(entry.text).Get()), "IZRPBPluginRegistration::SetDescription");
    for (const TextEntry &entry : record.properties)
        Set(writer->SetProperty(BString(entry.key).Get(), BString(entry.text).Get()), "IZRPBPluginRegistration::SetProperty");
    for (const kit::WString &iid : record.interfaces)
        Set(writer->AddInterfaceStr(BString(iid).Get()), "IZRPBPluginRegistration::AddInterfaceStr");
    Set(writer->Commit(), "IZRPBPluginRegistration::Commit");
}

// A category the file lists without plugins (its last one was removed) comes back as the empty
// key it was. The interfaces make a category's key only with a plugin in it, and keep it when
// its last plugin goes: a placeholder named like the category is committed and removed in the
// same collection, so that only the empty key reaches the file. A category the catalogue holds
// already is left as it is.
void MakeEmptyCategories(IZRPBRegistration *service, const std::vector<kit::WString> &categories)
{
    const std::vector<kit::WString> held = ReadCategories(service);
    for (const kit::WString &category : categories) {
        if (std::find(held.begin(), held.end(), category) != held.end()) continue;
        const BString id(category);
        kit::ComPtr<IZRPBPluginRegistration> placeholder;
        Set(service->CreatePluginRegistrationStr(id.Get(), id.Get(), &placeholder), "IZRPBRegistration::CreatePluginRegistrationStr");
        Set(placeholder->Commit(), "IZRPBPluginRegistration::Commit");
        Set(service->RemovePluginRegistrationStr(id.Get(), id.Get()), "IZRPBRegistration::RemovePluginRegistrationStr");
    }
}

// The plugins the catalogue holds that the file does not.
size_t RemoveOthers(IZRPBRegistration *service, const std::vector<PluginRecord> &imported)
{
    std::set<std::pair<kit::WString, kit::WString>> kept;
    for (const PluginRecord &plugin : imported) kept.insert({plugin.plugin, plugin.category});
    size_t removed = 0;
    for (const kit::WString &category : ReadCategories(service)) {
        GUID guid;
        ThrowIfFailed(ParseGuid(kit::ToUtf8(category), guid), "CLSIDFromString");
        for (const PluginRecord &plugin : ReadPlugins(service, guid)) {
            if (kept.count({plugin.plugin, plugin.category})) continue;
            Set(service->RemovePluginRegistrationStr(BString(plugin.plugin).Get(), BString(plugin.category).Get()),
                "IZRPBRegistration::RemovePluginRegistrationStr");
            ++removed;
        }
    }
    return removed;
}

int Run(const ParsedCommand &arguments)
{
    const kit::WString path = AbsolutePath(arguments.Positional()[0]);
    const std::string shown = kit::ToUtf8(path);
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) ThrowRefused("cannot read " + shown);
    std::vector<PluginRecord> plugins;
    std::vector<kit::WString> emptyCategories;
    JsonValue document;
    JsonError error;
    if (!ParseJson(*bytes, document, error))
        ThrowRefused(shown + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message);
    try {
        plugins = ReadExport(document, emptyCategories);
    } catch (const BadInput &bad) {
        ThrowRefused(shown + ":" + std::to_string(bad.line) + ":" + std::to_string(bad.column) + ": " + bad.message);
    }

    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    const kit::ComPtr<IZRPBModuleInstallation> batch = ModuleInstallationOf(service);
    // Between these two every removal and commit is collected, and they reach the catalogue in
    // one write.
    ThrowIfFailed(batch->BeginInstallation(), "IZRPBModuleInstallation::BeginInstallation");
    const size_t removed = arguments.Flag("replace") ? RemoveOthers(service.Get(), plugins) : 0;
    MakeEmptyCategories(service.Get(), emptyCategories);
    for (const PluginRecord &plugin : plugins) Register(service.Get(), plugin);
    ThrowIfFailed(batch->EndInstallation(), "IZRPBModuleInstallation::EndInstallation");
    std::string text = "imported " + std::to_string(plugins.size()) + (plugins.size() == 1 ? " plugin" : " plugins");
    if (arguments.Flag("replace")) text += ", removed " + std::to_string(removed);
    WriteOut(text + "\n");
    return ExitSuccess;
}

} // namespace

const Command &ImportCommand()
{
    static const Command command{
        {"import",
         "FILE",
         "Registers the descriptions of a file that export wrote.",
         {{"replace", OptionKind::Flag, "", "also remove every plugin the file does not hold"}},
         1,
         1,
         "Reads FILE (the JSON of zrpb export) and registers each plugin's description in it,\n"
         "replacing what the catalogue held of that plugin, in one write of the catalogue.\n"
         "--replace also removes the plugins the file does not hold, so that the catalogue holds\n"
         "exactly the file's descriptions (a category left without plugins keeps its empty key).\n"
         "The whole file is checked first: input that is not JSON, a field of the wrong type, a\n"
         "GUID that does not parse or a plugin listed twice is reported with its line and column,\n"
         "the exit status is 1, and nothing is written. \"sortOrder\" follows from the SortOrder\n"
         "property and is not imported by itself."},
        Run};
    return command;
}

} // namespace zrpb
