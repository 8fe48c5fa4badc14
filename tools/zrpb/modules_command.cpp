// zrpb modules [--json]: the records the installations keep of their modules (beside the
// catalogue of the registered server), each with its state against its file as it is now.
#include "tools/zrpb/command_error.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/isolated_install.h"
#include "tools/zrpb/json_writer.h"
#include "tools/zrpb/module_records_reader.h"
#include "tools/zrpb/module_states.h"
#include "tools/zrpb/tool_paths.h"
#include "tools/zrpb/verdict_file.h"

#include "kit/text_conversion.h"

#include <ZRPluginBase.h>

#include <cstdio>

namespace zrpb {

namespace {

const char *OutcomeName(LONG outcome)
{
    static const char *const names[] = {"installed", "DllInstall failed", "without DllInstall", "not loadable",
                                        "crashed",   "ended the process", "timed out",          "untrusted",
                                        "failed validation"};
    return outcome >= 0 && outcome < static_cast<LONG>(std::size(names)) ? names[outcome] : "unknown";
}

// Why a module is not installed: a record's own reason, when it has one, says more than its
// outcome and code; for one that failed its validation, the verdict says.
std::string ReasonOf(const ModuleRecord &record, const std::vector<Verdict> &verdicts)
{
    if (!record.reason.empty()) return record.reason;
    if (record.outcome != ZRPBModuleFailedValidation) return OutcomeReason(record.outcome, record.code);
    const Verdict *verdict = FindVerdict(verdicts, record.path);
    return "failed its validation at level " + std::to_string(record.code) + (verdict ? " (" + VerdictText(*verdict) + ")" : "");
}

void WriteVerdictJson(JsonWriter &writer, const Verdict &verdict)
{
    writer.Key("verdict");
    writer.BeginObject();
    writer.Key("level");
    writer.Number(verdict.level);
    writer.Key("result");
    writer.String(verdict.passed ? "passed" : "failed");
    writer.Key("when");
    writer.String(UtcText(verdict.when, true));
    writer.Key("failed");
    writer.BeginArray();
    for (const std::string &check : verdict.failedChecks) writer.String(check);
    writer.EndArray();
    writer.EndObject();
}

void WriteJson(const std::vector<ModuleStatus> &states, const std::vector<Verdict> &verdicts)
{
    JsonWriter writer;
    writer.BeginObject();
    writer.Key("modules");
    writer.BeginArray();
    for (const ModuleStatus &status : states) {
        const ModuleRecord &record = *status.record;
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(record.hash));
        writer.BeginObject();
        writer.Key("path");
        writer.String(record.path);
        writer.Key("state");
        writer.String(StateName(status.state));
        writer.Key("when");
        writer.String(UtcText(record.when, true));
        writer.Key("outcome");
        writer.String(OutcomeName(record.outcome));
        writer.Key("code");
        writer.Number(record.code);
        writer.Key("reason");
        writer.String(ReasonOf(record, verdicts));
        writer.Key("size");
        writer.Number(static_cast<long long>(record.size));
        writer.Key("modified");
        writer.String(UtcText(record.modified, true));
        writer.Key("hash");
        writer.String(hash);
        writer.Key("plugins");
        writer.BeginArray();
        for (const ModulePlugin &plugin : record.plugins) {
            writer.BeginObject();
            writer.Key("plugin");
            writer.String(plugin.plugin);
            writer.Key("category");
            writer.String(plugin.category);
            writer.EndObject();
        }
        writer.EndArray();
        if (const Verdict *verdict = FindVerdict(verdicts, record.path)) WriteVerdictJson(writer, *verdict);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    WriteOut(writer.Text());
}

void WriteText(const std::vector<ModuleStatus> &states, const std::vector<Verdict> &verdicts)
{
    if (states.empty()) {
        WriteOut("no modules recorded yet (zrpb install records them)\n");
        return;
    }
    std::string text;
    for (const ModuleStatus &status : states) {
        const ModuleRecord &record = *status.record;
        std::string state = StateName(status.state);
        state.resize(std::max<size_t>(state.size() + 2, 16), ' ');
        text += state + UtcText(record.when) + "  " + record.path;
        const std::string reason = ReasonOf(record, verdicts);
        if (record.outcome != ZRPBModuleInstalled) text += ": " + reason;
        text += "\n";
        if (const Verdict *verdict = FindVerdict(verdicts, record.path))
            text += "    validated: " + VerdictText(*verdict) + " (" + UtcText(verdict->when) + ")\n";
        for (const ModulePlugin &plugin : record.plugins)
            text += "    " + plugin.plugin + " in category " + plugin.category + "\n";
    }
    WriteOut(text);
}

int Run(const ParsedCommand &arguments)
{
    const ReadRecords read = ReadModuleRecordsOf(ServerCatalogue());
    if (read.unusable) ThrowRefused(UnusableRecordsText(read));
    if (read.damaged)
        WriteError("zrpb modules: the records file is damaged; the next installation runs every module and keeps "
                   "the file aside\n");
    const std::vector<ModuleStatus> states = ModuleStates(read.records);
    const std::vector<Verdict> verdicts = ReadVerdicts(ServerCatalogue());
    if (arguments.Flag("json"))
        WriteJson(states, verdicts);
    else
        WriteText(states, verdicts);
    return ExitSuccess;
}

} // namespace

const Command &ModulesCommand()
{
    static const Command command{
        {"modules",
         "",
         "Lists the records of the installed modules.",
         {{"json", OptionKind::Flag, "", "write JSON instead of text"}},
         0,
         0,
         "Each module an installation ran, in the order they were first recorded: its state, when\n"
         "it last ran (UTC), its path and the plugins it registered then. The states: installed;\n"
         "quarantined, with the reason (its last run did not install it, so zrpb install skips it\n"
         "until its file changes or --retry); untrusted, with who can change its file or a folder\n"
         "above it (zrpb install did not load it, and checks again on its next run); changed (its file is no longer what ran); gone (its\n"
         "folder is there, the file is not; zrpb prune removes its plugins); folder missing (the\n"
         "folder cannot be read, so nothing is known). --json adds each record's outcome and code,\n"
         "size, modification time and content hash. The records are the file\n"
         "ZRPluginBase.cfg.modules beside the registered server's catalogue. A module that zrpb\n"
         "validate checked shows its last verdict (the level, passed or the failed checks, when)."},
        Run};
    return command;
}

} // namespace zrpb
