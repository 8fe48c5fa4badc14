// zrpb validate MODULE... | --installed [--level N] [--timeout S] [--seed S] [--json] [--junit FILE]
// [--allow-untrusted]:
// checks each module against the rules of the plugin API and against what its DllInstall
// registers, in validation workers (validation_run.h), and keeps the verdict of each module
// that has a record beside the record (verdict_file.h).
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/location_check.h"
#include "tools/zrpb/module_records_reader.h"
#include "tools/zrpb/tool_paths.h"
#include "tools/zrpb/validation_checks.h"
#include "tools/zrpb/validation_output.h"
#include "tools/zrpb/validation_run.h"
#include "tools/zrpb/verdict_file.h"

#include "kit/text_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zrpb {

namespace {

long NumberArgument(const ParsedCommand &arguments, const char *name, long lowest, long highest, long otherwise)
{
    const std::optional<std::string> text = arguments.Value(name);
    if (!text) return otherwise;
    char *end = nullptr;
    const long value = std::strtol(text->c_str(), &end, 10);
    if (text->empty() || *end != 0 || value < lowest || value > highest)
        ThrowUsage("--" + std::string(name) + " \"" + *text + "\": expected a whole number from " + std::to_string(lowest) +
                   " to " + std::to_string(highest));
    return value;
}

double SecondsArgument(const ParsedCommand &arguments)
{
    const std::optional<std::string> text = arguments.Value("timeout");
    if (!text) return 30;
    char *end = nullptr;
    const double seconds = std::strtod(text->c_str(), &end);
    if (text->empty() || *end != 0 || !(seconds > 0) || seconds > 86400)
        ThrowUsage("--timeout \"" + *text + "\": expected a number of seconds above 0");
    return seconds;
}

void WriteFileText(const std::string &utf8Path, const std::string &text)
{
    FILE *file = _wfopen(AbsolutePath(utf8Path).c_str(), kit::FromUtf8("wb").c_str());
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if ((file && std::fclose(file) != 0) || !written) ThrowRefused("cannot write " + utf8Path);
}

// A validation runs the module's code with the caller's rights, as an installation does, so a
// module is loaded only from where an installation would load it; one refused fails its "load"
// check with the reason, and the others are validated.
std::vector<ModuleValidation> ValidateTrusted(ValidationRequest request, bool allowUntrusted)
{
    const CheckedModules checked = CheckModuleLocations(request.modules, kit::WString(), allowUntrusted);
    if (allowUntrusted || checked.untrusted.empty()) return ValidateInWorkers(request);
    const std::vector<kit::WString> all = request.modules;
    request.modules = checked.trusted;
    std::vector<ModuleValidation> validated = ValidateInWorkers(request);
    std::vector<ModuleValidation> modules;
    size_t next = 0;
    for (const kit::WString &module : all) {
        const auto refused = std::find_if(checked.untrusted.begin(), checked.untrusted.end(),
                                          [&](const auto &untrusted) { return untrusted.first == module; });
        if (refused == checked.untrusted.end()) {
            if (next < validated.size()) modules.push_back(std::move(validated[next++]));
            continue;
        }
        ModuleValidation failed;
        failed.path = kit::ToUtf8(module);
        failed.results.push_back({"load", {}, ValidationStatus::Failed, UntrustedReason(refused->second) + "; not loaded"});
        modules.push_back(std::move(failed));
    }
    return modules;
}

int Run(const ParsedCommand &arguments)
{
    const bool installed = arguments.Flag("installed");
    if (installed == !arguments.Positional().empty()) ThrowUsage("name the modules to validate, or give --installed");
    ValidationRequest request;
    request.level = static_cast<int>(NumberArgument(arguments, "level", 1, HighestValidationLevel, DefaultValidationLevel));
    request.timeoutSeconds = SecondsArgument(arguments);
    request.seed = static_cast<unsigned>(NumberArgument(arguments, "seed", 0, 0x7FFFFFFF, 1));

    const kit::WString catalogue = ServerCatalogue();
    const ReadRecords records = ReadModuleRecordsOf(catalogue);
    if (installed)
        for (const ModuleRecord &record : records.records.modules) request.modules.push_back(kit::FromUtf8(record.path));
    else
        for (const std::string &module : arguments.Positional()) request.modules.push_back(AbsolutePath(module));

    const std::vector<ModuleValidation> modules = ValidateTrusted(request, arguments.Flag("allow-untrusted"));

    // Verdicts only beside records: validation never makes a module installed.
    std::vector<Verdict> verdicts;
    for (const ModuleValidation &module : modules)
        if (records.records.Find(module.path))
            verdicts.push_back({module.path, request.level, ModuleRecordTimeNow(), module.Passed(), module.FailedChecks()});
    if (!verdicts.empty()) StoreVerdicts(catalogue, verdicts);

    if (const std::optional<std::string> junit = arguments.Value("junit"))
        WriteFileText(*junit, ValidationJunit(modules, request.level));
    WriteOut(arguments.Flag("json") ? ValidationJson(modules, request.level, request.seed)
                                    : ValidationText(modules, request.level));
    for (const ModuleValidation &module : modules)
        if (!module.Passed()) return ExitRefused;
    return ExitSuccess;
}

std::string Details()
{
    static const std::string text =
        "Each module runs in a worker process of the tool, never in the tool's own, with a time\n"
        "limit (--timeout, 30 s by default): a module that crashes or hangs fails, named by the\n"
        "check it was in, and the others go on. The plugins checked are those the module's\n"
        "DllInstall(TRUE) registers, collected as an installation collects them into a copy of\n"
        "the catalogue; what the module writes to the registry goes to a key of the worker's own\n"
        "(HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER redirected). The catalogue,\n"
        "the module records and the registry's class entries stay as they were. A module is\n"
        "loaded only from a location that only the administrators and you can change, as zrpb\n"
        "install loads it (see its help); one refused fails its load check, unless\n"
        "--allow-untrusted.\n"
        "\n"
        "A level runs every check up to it (default 5). A module without DllGetClassObject and\n"
        "without class entries for its plugins gets the note \"descriptions only\"; the class\n"
        "checks do not apply to it. Level 9 runs the module's own uninstall, DllInstall(FALSE),\n"
        "and installs it again afterwards (into the copy); install --validate stops at level 8.\n"
        "Level 10 repeats the checks of levels 3 to 6 " +
        std::to_string(RepeatRounds) + " times, in an order that --seed chooses, and\n"
        "fails when the process's handles grow by more than " + std::to_string(RepeatHandleGrowth) +
        " or its memory by more than " + std::to_string(RepeatMemoryGrowth >> 20) + " MiB\n"
        "after the first round.\n"
        "\n"
        "The checks, by level:\n" +
        ValidationChecksHelp() +
        "\n"
        "Exit status 0 when every check of the level passed, 1 otherwise, 2 on bad usage. The\n"
        "verdict of a module that has a record (zrpb modules) is kept in ZRPluginBase.cfg.verdicts\n"
        "beside the records and shown by zrpb modules; a module without a record gets none.\n"
        "--json writes the results as JSON; --junit FILE writes a JUnit report, one test case per\n"
        "check and plugin.";
    return text;
}

} // namespace

const Command &ValidateCommand()
{
    static const std::string details = Details();
    static const Command command{
        {"validate",
         "[MODULE...]",
         "Checks plugin modules against the plugin API and their registrations.",
         {{"installed", OptionKind::Flag, "", "every module that has a record"},
          {"level", OptionKind::Value, "N", "the strictness, 1 to 10 (default 5)"},
          {"timeout", OptionKind::Value, "S", "the time limit of each module in seconds (default 30)"},
          {"seed", OptionKind::Value, "S", "the seed of level 10's orders (default 1)"},
          {"json", OptionKind::Flag, "", "write JSON instead of text"},
          {"junit", OptionKind::Value, "FILE", "also write a JUnit report to FILE"},
          {"allow-untrusted", OptionKind::Flag, "", "load modules from locations that others can change as well"}},
         0,
         1000000,
         details},
        Run};
    return command;
}

} // namespace zrpb
