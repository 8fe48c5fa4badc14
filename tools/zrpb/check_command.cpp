// zrpb check [FILE]: validates a catalogue file and reports each finding with its line and
// column. It reads the file itself and changes nothing.
#include "tools/zrpb/catalogue_check.h"
#include "tools/zrpb/catalogue_keys.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/file_bytes.h"
#include "tools/zrpb/module_records_reader.h"
#include "tools/zrpb/module_states.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/text_conversion.h"

#include <cstring>
#include <set>

namespace zrpb {

namespace {

std::string PluginText(const ModulePlugin &plugin)
{
    return "plugin " + plugin.plugin + " in category " + plugin.category;
}

// Plugins whose recorded module is gone: hosts find them and fail to create them.
void AddGoneModules(const kit::WString &catalogue, const std::vector<ModulePlugin> &registered,
                    std::vector<Finding> &findings)
{
    const ReadRecords read = ReadModuleRecordsOf(catalogue);
    const std::vector<ModuleStatus> states = ModuleStates(read.records);
    for (const OrphanedPlugin &orphan : PluginsOfGoneModules(states, registered))
        findings.push_back({0, 0, PluginText(orphan.plugin) + ": its module " + orphan.module + " is gone (zrpb prune removes it)"});
    // A folder of recorded modules that is not there proves nothing gone, but is worth a look:
    // an unmounted volume, a share that is down, a folder moved away.
    std::set<std::string> folders;
    for (const ModuleStatus &status : states)
        if (status.state == ModuleState::FolderMissing && folders.insert(FolderOf(status.record->path)).second)
            findings.push_back({0, 0, "module folder " + FolderOf(status.record->path) +
                                          ": missing, empty or unreadable, with modules recorded in it"});
}

// Plugins whose class COM cannot load: no in-process server, or one whose file is missing.
void AddUnloadableClasses(const std::vector<ModulePlugin> &registered, std::vector<Finding> &findings)
{
    for (const ModulePlugin &plugin : registered) {
        const std::optional<kit::WString> server = InprocServerOf(plugin.plugin);
        if (!server)
            findings.push_back({0, 0, PluginText(plugin) + ": no in-process server is registered for its class"});
        else if (GetFileAttributesW(server->c_str()) == INVALID_FILE_ATTRIBUTES)
            findings.push_back({0, 0, PluginText(plugin) + ": its server " + kit::ToUtf8(*server) + " does not exist"});
    }
}

int Run(const ParsedCommand &arguments)
{
    const bool named = !arguments.Positional().empty();
    const kit::WString path = named ? AbsolutePath(arguments.Positional()[0]) : ServerCatalogue();
    const std::string shown = kit::ToUtf8(path);
    const CheckResult result = CheckCatalogueFile(path);
    // A file that is there but cannot be read is an error, as it is for the module.
    if (result.readError) ThrowRefused("cannot read " + shown + ": " + std::strerror(result.readError));
    if (!result.exists) {
        // The module reads a missing file as an empty catalogue; a file asked for by name
        // that is not there is more likely a wrong name.
        if (named) ThrowRefused("cannot open " + shown);
        WriteOut(shown + ": no catalogue file yet (an empty catalogue)\n");
        return ExitSuccess;
    }
    std::vector<Finding> findings = result.findings;
    const std::optional<std::string> bytes = ReadFileBytes(path);
    const std::vector<ModulePlugin> registered = bytes ? CataloguePluginKeys(*bytes) : std::vector<ModulePlugin>();
    // The records are those of the server's catalogue; a file named on the command line may
    // be a copy from anywhere.
    if (!named) AddGoneModules(path, registered, findings);
    if (arguments.Flag("classes")) AddUnloadableClasses(registered, findings);
    std::string report;
    for (const Finding &finding : findings) {
        report += shown;
        if (finding.row > 0) report += ":" + std::to_string(finding.row) + ":" + std::to_string(finding.column);
        report += ": " + finding.message + "\n";
    }
    const size_t count = findings.size();
    report += shown + ": " + (count == 0 ? std::string("no findings") :
                                           std::to_string(count) + (count == 1 ? " finding" : " findings")) + "\n";
    WriteOut(report);
    return count == 0 ? ExitSuccess : ExitRefused;
}

} // namespace

const Command &CheckCommand()
{
    static const Command command{
        {"check",
         "[FILE]",
         "Validates a catalogue file without changing it.",
         {{"classes", OptionKind::Flag, "", "also report plugins whose class COM cannot load"}},
         0,
         1,
         "Reports, each with its line and column: XML that is not well-formed, category and\n"
         "plugin keys that are not GUID text in the registry form, duplicate keys and values,\n"
         "elements and values outside the layout of a plugin description, and SortOrder\n"
         "values that are not numbers. Without FILE: the catalogue of the registered server\n"
         "(ZRPluginBase.cfg beside its module), else the one beside the ZRPluginBase module in\n"
         "the tool's folder; for it, plugins whose recorded module is gone are findings too (zrpb\n"
         "modules, zrpb prune). --classes adds the plugins whose CLSID has no in-process server\n"
         "registered with COM, or whose server file is missing (plugins that register no class\n"
         "of their own, as the examples, are reported by it). Exit status 1 when there are findings."},
        Run};
    return command;
}

} // namespace zrpb
