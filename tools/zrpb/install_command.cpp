// zrpb install FOLDER: the modules of a folder installed by a worker process that the tool
// watches (isolated_install.h), or with --in-process by the module's bulk installation in the
// tool's own process.
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/hresult_text.h"
#include "tools/zrpb/install_progress.h"
#include "tools/zrpb/install_report.h"
#include "tools/zrpb/install_validation.h"
#include "tools/zrpb/install_plan.h"
#include "tools/zrpb/isolated_install.h"
#include "tools/zrpb/location_check.h"
#include "tools/zrpb/module_arguments.h"
#include "tools/zrpb/module_records_reader.h"
#include "tools/zrpb/module_search.h"
#include "tools/zrpb/output_tap.h"
#include "tools/zrpb/process.h"
#include "tools/zrpb/tool_paths.h"
#include "tools/zrpb/untrusted_modules.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace zrpb {

namespace {

constexpr LONG TraceOn = 1;
constexpr double DefaultTimeoutSeconds = 30;

// --jobs N: the workers at once; 0 is the number of processors, at most eight.
unsigned JobsArgument(const ParsedCommand &arguments)
{
    const std::optional<std::string> text = arguments.Value("jobs");
    if (!text) return 1;
    char *end = nullptr;
    const unsigned long jobs = std::strtoul(text->c_str(), &end, 10);
    if (text->empty() || *end != 0 || (*text)[0] == '-' || jobs > 64)
        ThrowUsage("--jobs \"" + *text + "\": expected a number of workers from 0 to 64");
    if (jobs != 0) return static_cast<unsigned>(jobs);
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1u, 8u);
}

// The module's installation in this process. Its trace is always asked for and read from
// the tapped standard output: it is what tells which modules were tried and how they fared.
// Nothing is known of them when the output could not be tapped.
std::optional<std::vector<ModuleReport>> InstallInProcess(const InstallRequest &request)
{
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    kit::ComPtr<IZRPBInstallationHelperEx> helper;
    ThrowIfFailed(service.QueryInterface(IID_IZRPBInstallationHelperEx, helper),
                  "QueryInterface(IZRPBInstallationHelperEx)");

    TraceReader reader;
    ProgressLine progress([](std::string_view) {});
    // The sink runs on the tap's reader thread, which starts inside the tap's constructor: it
    // reaches the tap through a pointer published once the tap exists, never through `tap`.
    std::atomic<const OutputTap *> published{nullptr};
    const auto writeThrough = [&published](std::string_view text) {
        if (const OutputTap *self = published.load(std::memory_order_acquire)) self->WriteThrough(text);
    };
    const std::unique_ptr<OutputTap> tap = std::make_unique<OutputTap>([&](std::string_view bytes) {
        // The stream's text mode may end lines with CR LF; the tool's output ends them with LF.
        std::string text(bytes);
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        if (request.trace) writeThrough(text);
        reader.Feed(text);
    });
    published.store(tap.get(), std::memory_order_release);
    if (request.showProgress && tap->Active()) {
        progress = ProgressLine(writeThrough);
        size_t count = 0;
        std::chrono::steady_clock::time_point shown{};
        // A terminal is slow to write to (a console under Wine above all): ten lines a second.
        reader.onModuleTried = [&, width = TerminalColumns()](const std::string &path) {
            ++count;
            const auto now = std::chrono::steady_clock::now();
            if (now - shown < std::chrono::milliseconds(100)) return;
            shown = now;
            progress.Show(InstallProgress::Text(count, 0, 0, {path}, width));
        };
    }
    const bool tapped = tap->Active();
    const kit::BString folder(request.folder);
    const kit::BString extension(request.extension);
    BeginWideOutput();
    const HRESULT hr = helper->InstallPluginsEx(folder.Get(), extension.Get(), request.recurse ? VARIANT_TRUE : VARIANT_FALSE,
                                                tapped || request.trace ? TraceOn : 0);
    EndWideOutput();
    tap->Stop();
    progress.Clear();
    reader.Finish();
    ThrowIfFailed(hr, "IZRPBInstallationHelperEx::InstallPluginsEx");
    if (!tapped) return std::nullopt;
    return reader.Modules();
}

// The folder's modules; a folder whose modules cannot be listed is said, not passed over in
// silence.
std::vector<kit::WString> SearchedModules(const InstallRequest &request)
{
    std::vector<UnreadableFolder> unreadable;
    std::vector<kit::WString> found = FindModules(request.folder, SearchPattern(request.extension), request.recurse, &unreadable);
    for (const UnreadableFolder &folder : unreadable)
        WriteError("zrpb install: " + kit::ToUtf8(folder.path) + ": the folder cannot be read: " +
                   HresultText(HRESULT_FROM_WIN32(folder.error)) + "\n");
    return found;
}

std::vector<ModuleReport> InstallSafely(const InstallRequest &request, const PlanOptions &options,
                                        const std::vector<kit::WString> &modules, int validateLevel)
{
    const ReadRecords read = ReadModuleRecordsOf(ServerCatalogue());
    // Records that cannot be read may be the only ones there are: without them every module
    // would run as new, and none could be recorded either. --force runs them all knowingly.
    if (read.unusable && !options.force) ThrowRefused(UnusableRecordsText(read) + "; --force installs every module anyway");
    const std::vector<PlannedModule> plan = PlanInstallation(modules, read.records, options);
    // What only the tool saw of a module goes into its record through the module, as every
    // other record does.
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    const kit::ComPtr<IZRPBModuleInstallation> records = ModuleInstallationOf(service);
    std::vector<kit::WString> toRun;
    for (const PlannedModule &module : plan)
        if (module.decision == ModuleDecision::Run || module.decision == ModuleDecision::RunChanged) toRun.push_back(module.path);
    const std::map<std::string, ModuleReport> refused =
        validateLevel ? RefuseInvalidModules(toRun, validateLevel, request.timeoutSeconds, records.Get())
                      : std::map<std::string, ModuleReport>();
    std::vector<WorkerRun> runs;
    for (const PlannedModule &module : plan)
        if ((module.decision == ModuleDecision::Run || module.decision == ModuleDecision::RunChanged) &&
            !refused.count(kit::ToUtf8(module.path)))
            runs.push_back({module.path, module.decision == ModuleDecision::RunChanged ? ZRPBInstallDropUnregistered : 0});
    // The workers write nothing: what their modules did reaches the files through this
    // installation, in the order of the plan.
    ThrowIfFailed(records->BeginInstallation(), "IZRPBModuleInstallation::BeginInstallation");
    std::vector<ModuleReport> ran = InstallInWorker(request, runs, *records.Get(), [&](const kit::WString &path, LONG outcome, LONG code) {
        ThrowIfFailed(records->RecordModuleOutcome(kit::BString(path).Get(), outcome, code),
                      "IZRPBModuleInstallation::RecordModuleOutcome");
    });
    ThrowIfFailed(records->EndInstallation(), "IZRPBModuleInstallation::EndInstallation");
    // In the order of the search, the skipped ones among them.
    std::vector<ModuleReport> reports;
    size_t next = 0;
    for (const PlannedModule &module : plan) {
        if (module.decision == ModuleDecision::Run || module.decision == ModuleDecision::RunChanged) {
            if (const auto found = refused.find(kit::ToUtf8(module.path)); found != refused.end())
                reports.push_back(found->second);
            else if (next < ran.size())
                reports.push_back(std::move(ran[next++]));
            continue;
        }
        ModuleReport skipped;
        skipped.path = kit::ToUtf8(module.path);
        skipped.result = module.decision == ModuleDecision::Unchanged ? ModuleResult::Unchanged : ModuleResult::Quarantined;
        reports.push_back(std::move(skipped));
    }
    return reports;
}

int Run(const ParsedCommand &arguments)
{
    InstallRequest request;
    const bool byModule = arguments.Flag("module");
    if (!byModule && arguments.Positional().size() != 1) ThrowUsage("install takes one FOLDER, or --module and module files");
    if (byModule && (arguments.Flag("in-process") || arguments.Flag("recurse") || arguments.Value("ext")))
        ThrowUsage("--in-process, --recurse and --ext do not apply to --module");
    if (byModule) request.modules = ModuleFiles(arguments.Positional(), true);
    else request.folder = AbsolutePath(arguments.Positional()[0]);
    request.extension = kit::FromUtf8(arguments.Value("ext").value_or(""));
    request.recurse = arguments.Flag("recurse");
    request.trace = arguments.Flag("trace");
    request.showProgress = !request.trace && IsTerminal(stdout);
    request.timeoutSeconds = TimeoutArgument(arguments, DefaultTimeoutSeconds);
    request.jobs = JobsArgument(arguments);
    const bool inProcess = arguments.Flag("in-process");
    if (inProcess && arguments.Flag("jobs")) ThrowUsage("--jobs does not apply to --in-process");
    const int validateLevel = InstallValidationLevel(arguments.Value("validate"));
    if (inProcess && validateLevel) ThrowUsage("--validate does not apply to --in-process");
    if (inProcess && arguments.Flag("isolated")) ThrowUsage("--in-process and --isolated exclude each other");
    if (inProcess && arguments.Flag("timeout")) ThrowUsage("--timeout does not apply to --in-process");
    PlanOptions options;
    options.force = arguments.Flag("force");
    options.retry = arguments.Flag("retry");
    if (inProcess && (options.force || options.retry))
        ThrowUsage("--force and --retry do not apply to --in-process, which runs every module");

    // The module's search finds nothing in a folder that is not there and calls that a
    // success; a misspelt name deserves better than "0 modules tried".
    const DWORD attributes = GetFileAttributesW(request.folder.c_str());
    if (!byModule && (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)))
        ThrowRefused(kit::ToUtf8(request.folder) + ": the folder does not exist");
    if (!inProcess && request.folder.size() >= MAX_PATH) ThrowUsage("the folder's path is too long for an installation");

    // Before anything is loaded: where each module lies. The bulk installation of --in-process
    // loads the whole folder, so there one untrusted module stops it all.
    const bool allowUntrusted = arguments.Flag("allow-untrusted");
    // Modules given one by one are judged each in its own folder.
    const CheckedModules checked = byModule ? CheckModuleLocations(request.modules, kit::WString(), allowUntrusted)
                                            : CheckModuleLocations(SearchedModules(request), request.folder, allowUntrusted);
    WriteUntrustedLines(checked, allowUntrusted);
    if (!allowUntrusted) RecordUntrustedModules(checked);
    if (inProcess && !allowUntrusted && !checked.untrusted.empty()) {
        WriteOut(StoppedSummary(checked));
        return ExitRefused;
    }

    std::optional<std::vector<ModuleReport>> reports = inProcess
        ? InstallInProcess(request)
        : std::optional<std::vector<ModuleReport>>(InstallSafely(request, options, checked.trusted, validateLevel));
    if (!reports) return ExitSuccess;
    if (!allowUntrusted) {
        const std::vector<ModuleReport> refused = UntrustedReports(checked);
        reports->insert(reports->end(), refused.begin(), refused.end());
    }
    const std::vector<ModuleReport> &modules = *reports;
    // The trace leaves its last line open.
    if (request.trace && !modules.empty()) WriteOut("\n");
    bool anyFailed = false;
    for (const ModuleReport &module : modules) {
        if (module.result == ModuleResult::Failed) {
            anyFailed = true;
            WriteError("zrpb install: " + module.path + ": " + module.reason + "\n");
        } else if (!inProcess && (module.result == ModuleResult::NotLoadable || module.result == ModuleResult::NoEntryPoint)) {
            // Tried and not installed, though no failure: one line each, with the others.
            WriteError("zrpb install: " + module.path + ": " + module.reason + "\n");
        }
    }
    const std::string summary = InstallSummary(modules, inProcess ? ModuleResult::Called : ModuleResult::Installed);
    WriteOut(allowUntrusted ? WithUntrustedLoaded(summary, checked) : summary);
    return anyFailed || (!allowUntrusted && !checked.untrusted.empty()) ? ExitRefused : ExitSuccess;
}

} // namespace

const Command &InstallCommand()
{
    static const Command command{
        {"install",
         "FOLDER | --module FILE...",
         "Installs the plugin modules of a folder, or the modules given (their DllInstall).",
         {{"ext", OptionKind::Value, "EXT", "the modules' extension with its dot, e.g. .dll (default: every file)"},
          {"recurse", OptionKind::Flag, "", "search sub-folders whose names match as well"},
          {"trace", OptionKind::Flag, "", "print the installation's trace"},
          {"timeout", OptionKind::Value, "S", "seconds one module's DllInstall may take (default 30)"},
          {"jobs", OptionKind::Value, "N", "workers that install modules at once (default 1; 0: one a processor, at most 8)"},
          {"force", OptionKind::Flag, "", "run every module, also those unchanged since their last run"},
          {"retry", OptionKind::Flag, "", "run the quarantined modules again as well"},
          {"isolated", OptionKind::Flag, "", "another name for the default: the modules run in a worker process"},
          {"in-process", OptionKind::Flag, "", "call the module's InstallPluginsEx in this process instead"},
          {"module", OptionKind::Flag, "", "install the module files given instead of a folder's"},
          {"allow-untrusted", OptionKind::Flag, "", "load modules from locations that others can change as well"},
          {"validate", OptionKind::OptionalValue, "N", "validate each module first, at level N (1 to 8, default 5)"}},
         1,
         SIZE_MAX,
         "Every file whose name matches \"*\" followed by EXT is loaded and its DllInstall(TRUE,\n"
         "NULL) called; the module registers its plugins itself. The modules run one at a time in\n"
         "a worker process of the tool, which writes nothing: the tool applies what each module\n"
         "registered, in the order of the modules, and writes it together. With --jobs N, N\n"
         "workers run modules at once, each taking the next module when it is done; the files\n"
         "are the same as with one, for modules that register without reading what others\n"
         "registered (a module then cannot see what a module beside it registers). A module that\n"
         "crashes its worker, ends its process, fails or takes longer than --timeout is reported\n"
         "once with its path and the reason, and a new worker goes on; a module whose worker was\n"
         "killed from outside is tried once more first. Each worker makes way for a fresh one\n"
         "after some hundred modules. The workers end with the tool. The exit status is 1 when a\n"
         "module failed.\n"
         "Every run is recorded beside the catalogue (zrpb modules lists the records). A module\n"
         "runs again only when its file changed (its size or time, and then its content), and a\n"
         "module whose last run did not install it is quarantined: not loaded again until its\n"
         "file changes or --retry is given. --force runs every module. When a changed module no\n"
         "longer registers a plugin that it registered before, that registration goes.\n"
         "--in-process calls the module's InstallPluginsEx in the tool's own process instead: a\n"
         "crashing module takes the tool down, and since the bulk installation keeps each\n"
         "DllInstall's result to itself, the summary counts those modules as \"called\".\n"
         "On a terminal one line shows how many modules are done of how many, the modules per\n"
         "second, the time left and the modules being tried (in process: the module being\n"
         "tried). Each module tried and not installed, and each folder that cannot be read, has\n"
         "a line on standard error (\"zrpb install: PATH: why\"); a summary follows. --jobs is\n"
         "safe for modules that describe themselves without reading what other modules wrote;\n"
         "--jobs 0 suits such folders. A folder that does not exist is an error (exit status 1).\n"

         "--module installs the module files given, in that order, as the folder's would be: the\n"
         "same worker, records and quarantine; a file that does not exist is an error (exit\n"
         "status 1). A plugin vendor's installer runs it for its own modules (zrpb uninstall\n"
         "takes them away again); it exits 0 when every module was unchanged.\n"
         "Before anything is loaded, each module's location is checked: only the administrators\n"
         "(root on posix) and you may be able to change the module's file, the folder installed\n"
         "(and each folder --recurse enters: nobody else may add, delete or rename files there),\n"
         "and each folder above it up to the root (nobody else may delete or rename the entry that\n"
         "leads down, or change a folder's rights or owner). A module that fails is not loaded:\n"
         "\"untrusted location: PATH can be changed by WHO\" is said before the summary, the\n"
         "record keeps it (zrpb modules shows it as untrusted), the exit status is 1, and the next\n"
         "run checks again. With --in-process one such module stops the whole installation.\n"
         "--allow-untrusted loads them anyway and says so in the summary. The worker loads each\n"
         "module by its full path, its dependencies from its own folder, the tool's and the\n"
         "system's, never from the working folder or PATH (--in-process: as InstallPluginsEx\n"
         "loads them, on the default search path).\n"
         "--validate[=N] runs zrpb validate's checks up to level N on each module to be run\n"
         "first (never level 9, which runs the module's uninstall); a module that fails is not\n"
         "run but quarantined, with the failed check as its reason, and its verdict is kept."},
        Run};
    return command;
}

} // namespace zrpb
