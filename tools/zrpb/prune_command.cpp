// zrpb prune [--dry-run]: removes the registrations of plugins whose recorded module is gone,
// in one write, and the records of those modules. A module counts as gone only when its folder
// can be read: the modules of a folder that is missing or unreadable keep their plugins.
#include "tools/zrpb/catalogue_keys.h"
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/file_bytes.h"
#include "tools/zrpb/module_records_reader.h"
#include "tools/zrpb/module_states.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

#include <set>

namespace zrpb {

namespace {

// Says which folders prove nothing; true when there were any.
bool ReportUnreadableFolders(const std::vector<ModuleStatus> &states)
{
    std::set<std::string> folders;
    for (const ModuleStatus &status : states)
        if (status.state == ModuleState::FolderMissing) folders.insert(FolderOf(status.record->path));
    for (const std::string &folder : folders)
        WriteError("zrpb prune: " + folder + ": the folder is missing, empty or cannot be read; its modules' plugins are kept\n");
    return !folders.empty();
}

void RemoveOrphans(const std::vector<OrphanedPlugin> &orphans, const std::vector<ModuleStatus> &states)
{
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    const kit::ComPtr<IZRPBModuleInstallation> installation = ModuleInstallationOf(service);
    // Between these two the removals are collected and reach the catalogue in one write.
    ThrowIfFailed(installation->BeginInstallation(), "IZRPBModuleInstallation::BeginInstallation");
    for (const OrphanedPlugin &orphan : orphans)
        ThrowIfFailed(service->RemovePluginRegistrationStr(kit::BString(kit::FromUtf8(orphan.plugin.plugin)).Get(),
                                                           kit::BString(kit::FromUtf8(orphan.plugin.category)).Get()),
                      "IZRPBRegistration::RemovePluginRegistrationStr");
    ThrowIfFailed(installation->EndInstallation(), "IZRPBModuleInstallation::EndInstallation");
    // Only once their plugins are gone from the catalogue: a record forgotten first would
    // leave the plugins with nothing to tell they are stale.
    for (const ModuleStatus &status : states)
        if (status.state == ModuleState::Gone)
            ThrowIfFailed(installation->ForgetModule(kit::BString(kit::FromUtf8(status.record->path)).Get()),
                          "IZRPBModuleInstallation::ForgetModule");
}

int Run(const ParsedCommand &arguments)
{
    const bool dryRun = arguments.Flag("dry-run");
    const kit::WString catalogue = ServerCatalogue();
    const ReadRecords read = ReadModuleRecordsOf(catalogue);
    const std::vector<ModuleStatus> states = ModuleStates(read.records);
    const bool unreadable = ReportUnreadableFolders(states);
    const std::optional<std::string> bytes = ReadFileBytes(catalogue);
    const std::vector<OrphanedPlugin> orphans =
        PluginsOfGoneModules(states, bytes ? CataloguePluginKeys(*bytes) : std::vector<ModulePlugin>());
    if (!dryRun) RemoveOrphans(orphans, states);
    std::string text;
    for (const OrphanedPlugin &orphan : orphans)
        text += std::string(dryRun ? "would remove " : "removed ") + orphan.plugin.plugin + " from category " +
                orphan.plugin.category + " (its module " + orphan.module + " is gone)\n";
    const size_t count = orphans.size();
    text += std::to_string(count) + (count == 1 ? " plugin" : " plugins") + (dryRun ? " would be removed\n" : " removed\n");
    WriteOut(text);
    return unreadable ? ExitRefused : ExitSuccess;
}

} // namespace

const Command &PruneCommand()
{
    static const Command command{
        {"prune",
         "",
         "Removes the plugins whose modules are gone.",
         {{"dry-run", OptionKind::Flag, "", "show what would be removed, and remove nothing"}},
         0,
         0,
         "The registrations of the plugins that a recorded module registered, when that module's\n"
         "file is gone from its folder (zrpb modules shows them as \"gone\"), are removed in one\n"
         "write of the catalogue, and the records of those modules with them. A plugin that a\n"
         "module still there registered too stays. When a module's folder itself is missing,\n"
         "empty or cannot be read (an unmounted volume, a share that is down) nothing of it is\n"
         "removed: prune says so and exits with status 1."},
        Run};
    return command;
}

} // namespace zrpb
