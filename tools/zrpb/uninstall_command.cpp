// zrpb uninstall FILE...: takes plugin modules away again, as a plugin vendor's uninstaller
// needs. Each module's DllInstall(FALSE) runs in a worker process of the tool
// (uninstall_worker.h); then the registrations that the module's record lists, that the
// catalogue still holds and that no other module's record registers go, in one write, and the
// record with them.
#include "tools/zrpb/catalogue_keys.h"
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/file_bytes.h"
#include "tools/zrpb/location_check.h"
#include "tools/zrpb/module_arguments.h"
#include "tools/zrpb/module_records_reader.h"
#include "tools/zrpb/tool_paths.h"
#include "tools/zrpb/uninstall_worker.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace zrpb {

namespace {

constexpr double DefaultTimeoutSeconds = 30;

bool Contains(const std::vector<ModulePlugin> &plugins, const ModulePlugin &plugin)
{
    return std::find(plugins.begin(), plugins.end(), plugin) != plugins.end();
}

// What of the module's record is still to be removed: its plugins that the catalogue holds and
// that no other module's record registers.
std::vector<ModulePlugin> LeftToRemove(const ModuleRecords &records, const ModuleRecord &module,
                                       const std::vector<ModulePlugin> &present)
{
    std::vector<ModulePlugin> removals;
    for (const ModulePlugin &plugin : module.plugins) {
        if (!Contains(present, plugin) || Contains(removals, plugin)) continue;
        const bool shared = std::any_of(records.modules.begin(), records.modules.end(), [&](const ModuleRecord &other) {
            return &other != &module && Contains(other.plugins, plugin);
        });
        if (!shared) removals.push_back(plugin);
    }
    return removals;
}

void RemoveRecorded(const kit::ComPtr<IZRPBRegistration> &service, const std::vector<ModulePlugin> &removals,
                    const std::string &module)
{
    const kit::ComPtr<IZRPBModuleInstallation> installation = ModuleInstallationOf(service);
    // Between these two the removals are collected and reach the catalogue in one write.
    ThrowIfFailed(installation->BeginInstallation(), "IZRPBModuleInstallation::BeginInstallation");
    for (const ModulePlugin &plugin : removals)
        ThrowIfFailed(service->RemovePluginRegistrationStr(kit::BString(kit::FromUtf8(plugin.plugin)).Get(),
                                                           kit::BString(kit::FromUtf8(plugin.category)).Get()),
                      "IZRPBRegistration::RemovePluginRegistrationStr");
    ThrowIfFailed(installation->EndInstallation(), "IZRPBModuleInstallation::EndInstallation");
    // Only once its plugins are gone: a record forgotten first would leave them with nothing
    // to tell whose they were.
    ThrowIfFailed(installation->ForgetModule(kit::BString(kit::FromUtf8(module)).Get()), "IZRPBModuleInstallation::ForgetModule");
}

int Run(const ParsedCommand &arguments)
{
    const double timeoutSeconds = TimeoutArgument(arguments, DefaultTimeoutSeconds);
    const std::vector<kit::WString> modules = ModuleFiles(arguments.Positional(), false);
    const kit::WString catalogue = ServerCatalogue();
    const bool allowUntrusted = arguments.Flag("allow-untrusted");
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    LocationCheck locations;
    bool anyFailed = false;
    for (const kit::WString &module : modules) {
        const std::string path = kit::ToUtf8(module);
        const bool exists = GetFileAttributesW(module.c_str()) != INVALID_FILE_ATTRIBUTES;
        // Its DllInstall(FALSE) runs with the same rights as an installation's DllInstall(TRUE),
        // so the module is judged by the same rule; a module refused here is not loaded, and
        // what its record lists goes all the same, as after a failure.
        std::string failure;
        if (exists && !allowUntrusted) {
            if (const std::optional<UntrustedLocation> untrusted = locations.CheckModule(module, kit::WString()))
                failure = UntrustedReason(*untrusted) + "; not loaded";
        }
        // A module installed without a record (regsvr32 /i) still gets its DllInstall(FALSE).
        if (exists && failure.empty()) failure = UninstallInWorker(module, timeoutSeconds);
        if (!failure.empty()) {
            anyFailed = true;
            WriteError("zrpb uninstall: " + path + ": " + failure + "\n");
        }
        // Read after the module's own removals, which its DllInstall(FALSE) wrote.
        const ModuleRecords records = ReadModuleRecordsOf(catalogue).records;
        const ModuleRecord *record = records.Find(path);
        if (!record) {
            WriteOut(path + (exists ? ": uninstalled; it had no record\n" : ": nothing to uninstall\n"));
            continue;
        }
        const std::optional<std::string> bytes = ReadFileBytes(catalogue);
        const std::vector<ModulePlugin> removals =
            LeftToRemove(records, *record, bytes ? CataloguePluginKeys(*bytes) : std::vector<ModulePlugin>());
        RemoveRecorded(service, removals, path);
        const size_t count = removals.size();
        WriteOut(path + ": uninstalled, " + std::to_string(count) + (count == 1 ? " registration" : " registrations") +
                 " of its record removed\n");
    }
    return anyFailed ? ExitRefused : ExitSuccess;
}

} // namespace

const Command &UninstallCommand()
{
    static const Command command{
        {"uninstall",
         "FILE...",
         "Uninstalls plugin modules: their DllInstall(FALSE), then what their records list.",
         {{"timeout", OptionKind::Value, "S", "seconds one module's DllInstall may take (default 30)"},
          {"allow-untrusted", OptionKind::Flag, "", "load modules from locations that others can change as well"}},
         1,
         SIZE_MAX,
         "Each module's DllInstall(FALSE, NULL) runs in a worker process of the tool, as zrpb\n"
         "install runs DllInstall(TRUE). Then the plugins that the module's record lists (zrpb\n"
         "modules shows the records) and that the catalogue still holds are removed in one write,\n"
         "but for those that another module's record registers too, and the record goes. A module\n"
         "file that is gone is not loaded; its record's plugins go all the same. A module without a\n"
         "record, or neither file nor record, is no error: the exit status is 0 when nothing was\n"
         "to do, and 1 when a module's DllInstall failed, crashed or took longer than --timeout\n"
         "(its record's plugins are removed then too). A module is loaded only from a location\n"
         "that only the administrators and you can change, as zrpb install loads it; one refused\n"
         "is not loaded (exit status 1, its record's plugins removed) unless --allow-untrusted."},
        Run};
    return command;
}

} // namespace zrpb
