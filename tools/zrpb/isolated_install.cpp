#include "tools/zrpb/isolated_install.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/module_search.h"
#include "tools/zrpb/process.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/text_conversion.h"

#include <cstdio>

namespace zrpb {

namespace {

struct StatusMeaning {
    int status;
    ModuleResult result;
    const char *reason;
    bool reportedByChild = false;
};
const StatusMeaning StatusMeanings[] = {
    {ChildInstalled, ModuleResult::Installed, ""},
    {ChildNotLoadable, ModuleResult::NotLoadable, ""},
    {ChildNoEntryPoint, ModuleResult::NoEntryPoint, ""},
    {ChildEntryFailed, ModuleResult::Failed, "DllInstall failed", true},
    {ChildExitedDuringInstall, ModuleResult::Failed, "ended the process during DllInstall (exit)"},
};

std::string SecondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

void Classify(const ChildOutcome &outcome, double timeoutSeconds, ModuleReport &report)
{
    report.result = ModuleResult::Failed;
    switch (outcome.ending) {
    case ChildOutcome::Ending::NotStarted:
        report.reason = "the child process did not start (" + outcome.detail + ")";
        return;
    case ChildOutcome::Ending::TimedOut:
        report.reason = "did not finish within " + SecondsText(timeoutSeconds) + " s and was stopped";
        return;
    case ChildOutcome::Ending::Crashed:
        report.reason = "crashed (" + outcome.detail + ")";
        return;
    case ChildOutcome::Ending::Exited:
        for (const StatusMeaning &meaning : StatusMeanings)
            if (static_cast<unsigned long>(meaning.status) == outcome.code) {
                report.result = meaning.result;
                report.reason = meaning.reason;
                report.reportedByChild = meaning.reportedByChild;
                return;
            }
        report.reason = "ended the process during its installation (exit status " + std::to_string(outcome.code) + ")";
        return;
    }
}

} // namespace

std::vector<ModuleReport> InstallIsolated(const InstallRequest &request)
{
    if (request.folder.size() >= MAX_PATH) ThrowUsage("the folder's path is too long for an installation");
    const kit::WString program = ProgramPath();
    if (program.empty()) ThrowRefused("cannot find the tool's own program file for the child processes");
    ProgressLine progress([](std::string_view text) { WriteOut(text); });
    std::vector<ModuleReport> reports;
    for (const kit::WString &path : FindModules(request.folder, SearchPattern(request.extension), request.recurse)) {
        ModuleReport report;
        report.path = kit::ToUtf8(path);
        if (request.showProgress) progress.Show("[" + std::to_string(reports.size() + 1) + "] " + report.path);
        std::vector<std::string> arguments = {"install-module", report.path};
        if (request.trace) arguments.push_back("--trace");
        Classify(RunChild(program, arguments, request.timeoutSeconds), request.timeoutSeconds, report);
        reports.push_back(std::move(report));
    }
    progress.Clear();
    return reports;
}

} // namespace zrpb
