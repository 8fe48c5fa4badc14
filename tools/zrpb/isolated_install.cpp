#include "tools/zrpb/isolated_install.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/hresult_text.h"
#include "tools/zrpb/install_worker.h"
#include "tools/zrpb/process.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/text_conversion.h"

#include <ZRPluginBase.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace zrpb {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How often the worker's progress is read while it runs.
constexpr unsigned PollMilliseconds = 2;
// The longest a worker may spend outside a module: starting, or writing what it collected
// (which may wait for another writer's lock for up to 30 s).
constexpr std::chrono::seconds OutsideModuleLimit{60};

std::string SecondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// A signal on posix, an exception code (0xC0000005 and the like) on Windows.
std::string CrashText(LONG code)
{
    if (code > 0 && code < 128) return "signal " + std::to_string(code);
    char text[40];
    std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
    return text;
}

ModuleResult ResultOf(LONG outcome)
{
    switch (outcome) {
    case ZRPBModuleInstalled:
        return ModuleResult::Installed;
    case ZRPBModuleNoEntryPoint:
        return ModuleResult::NoEntryPoint;
    case ZRPBModuleNotLoadable:
        return ModuleResult::NotLoadable;
    default:
        return ModuleResult::Failed;
    }
}

// The folder of one installation's conversation files, removed with it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) ThrowRefused("no folder for temporary files: " + error.message());
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            m_path = base / ("zrpb-install-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt));
            if (fs::create_directory(m_path, error)) return;
        }
        ThrowRefused("cannot make a folder for the installation's worker in " + base.string());
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    ~ScratchFolder()
    {
        std::error_code error;
        fs::remove_all(m_path, error);
    }

    kit::WString File(const char *name) const { return (m_path / name).string<WCHAR>(); }

private:
    fs::path m_path;
};

// "[12/1000] 250/s, 4 s left: PATH"
class Progress {
public:
    Progress(bool shown, size_t total) : m_line([](std::string_view text) { WriteOut(text); }), m_shown(shown), m_total(total) {}
    ~Progress() { m_line.Clear(); }

    void Trying(size_t done, const std::string &path)
    {
        if (!m_shown) return;
        const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        std::string text = "[" + std::to_string(done) + "/" + std::to_string(m_total) + "]";
        if (done > 0 && seconds > 0.5) {
            const double rate = static_cast<double>(done) / seconds;
            char figures[64];
            std::snprintf(figures, sizeof figures, " %.0f/s, %.0f s left", rate,
                          static_cast<double>(m_total - done) / rate);
            text += figures;
        }
        m_line.Show(text + ": " + path);
    }

private:
    ProgressLine m_line;
    bool m_shown;
    size_t m_total;
    Clock::time_point m_start = Clock::now();
};

// What one worker did with its list: the outcome of each module that returned, how far its
// changes were written, and the module it was in when it ended.
struct WorkerPass {
    std::vector<std::optional<std::pair<LONG, LONG>>> returned;
    std::optional<size_t> writtenThrough;
    std::optional<size_t> running;
    ChildOutcome ending;
    bool timedOut = false;
    std::optional<HRESULT> writeFailure;
};

WorkerPass RunWorker(const InstallRequest &request, const std::vector<WorkerRun> &list, Progress &progress,
                     size_t doneBefore, const std::vector<std::string> &shownPaths)
{
    const ScratchFolder scratch;
    std::vector<WorkerModule> modules;
    for (const WorkerRun &run : list) modules.push_back({run.flags, run.path});
    const kit::WString listFile = scratch.File("modules.txt");
    const kit::WString progressFile = scratch.File("progress.txt");
    WriteWorkerList(listFile, modules);

    std::vector<std::string> arguments = {"install-worker", kit::ToUtf8(listFile), kit::ToUtf8(progressFile)};
    if (request.trace) arguments.push_back("--trace");
    WorkerPass pass;
    pass.returned.resize(list.size());
    WatchedChild worker(ProgramPath(), arguments);
    ProgressReader reader(progressFile);
    Clock::time_point since = Clock::now();
    const auto limit = std::chrono::duration<double>(request.timeoutSeconds);
    size_t done = 0;
    const auto take = [&]() {
        for (const WorkerEvent &event : reader.ReadNew()) {
            if (event.kind != WorkerEvent::Kind::Failed && event.index >= list.size()) continue;
            switch (event.kind) {
            case WorkerEvent::Kind::Started:
                pass.running = event.index;
                since = Clock::now();
                progress.Trying(doneBefore + done, shownPaths[event.index]);
                break;
            case WorkerEvent::Kind::Done:
                pass.returned[event.index] = std::make_pair(event.outcome, event.code);
                pass.running.reset();
                since = Clock::now();
                ++done;
                break;
            case WorkerEvent::Kind::Written:
                pass.writtenThrough = event.index;
                break;
            case WorkerEvent::Kind::Failed:
                pass.writeFailure = event.code;
                break;
            }
        }
    };
    while (!worker.Wait(PollMilliseconds)) {
        take();
        const auto spent = Clock::now() - since;
        if (pass.running ? spent > limit : spent > OutsideModuleLimit) {
            worker.Stop();
            pass.timedOut = true;
            break;
        }
    }
    take();
    pass.ending = worker.Outcome();
    return pass;
}

} // namespace

std::string OutcomeReason(LONG outcome, LONG code)
{
    switch (outcome) {
    case ZRPBModuleEntryFailed:
        return "DllInstall returned " + HresultText(code);
    case ZRPBModuleCrashed:
        return "crashed (" + CrashText(code) + ")";
    case ZRPBModuleEndedProcess:
        return "ended the process during DllInstall (exit status " + std::to_string(code) + ")";
    case ZRPBModuleTimedOut:
        return "did not finish within " + SecondsText(code / 1000.0) + " s and was stopped";
    case ZRPBModuleNotLoadable:
        return "cannot be loaded: " + HresultText(HRESULT_FROM_WIN32(static_cast<DWORD>(code)));
    case ZRPBModuleNoEntryPoint:
        return "exports no DllInstall";
    default:
        return {};
    }
}

std::vector<ModuleReport> InstallInWorker(const InstallRequest &request, const std::vector<WorkerRun> &modules,
                                          const std::function<void(const kit::WString &, LONG, LONG)> &onOutsideOutcome)
{
    if (ProgramPath().empty()) ThrowRefused("cannot find the tool's own program file for the worker process");
    std::vector<std::optional<ModuleReport>> reports(modules.size());
    std::vector<size_t> pending(modules.size());
    for (size_t i = 0; i < modules.size(); ++i) pending[i] = i;
    Progress progress(request.showProgress, modules.size());
    size_t settled = 0;

    const auto settle = [&](size_t module, LONG outcome, LONG code, const std::string &detail) {
        ModuleReport report;
        report.path = kit::ToUtf8(modules[module].path);
        report.result = ResultOf(outcome);
        report.outcome = outcome;
        report.code = code;
        report.reason = detail.empty() ? OutcomeReason(outcome, code) : detail;
        reports[module] = std::move(report);
        ++settled;
    };

    while (!pending.empty()) {
        std::vector<WorkerRun> list;
        std::vector<std::string> shown;
        for (size_t module : pending) {
            list.push_back(modules[module]);
            shown.push_back(kit::ToUtf8(modules[module].path));
        }
        const WorkerPass pass = RunWorker(request, list, progress, settled, shown);
        if (pass.writeFailure) ThrowCallFailure("writing the installation's changes", *pass.writeFailure);
        const bool clean = !pass.timedOut && pass.ending.ending == ChildOutcome::Ending::Exited &&
                           pass.ending.code == 0 && pass.writtenThrough && *pass.writtenThrough + 1 == list.size();
        if (pass.ending.ending == ChildOutcome::Ending::NotStarted)
            ThrowRefused("the installation's worker process did not start (" + pass.ending.detail + ")");

        // Only what the files hold is settled; the rest of what the worker did is done again.
        const size_t written = pass.writtenThrough ? *pass.writtenThrough + 1 : 0;
        for (size_t i = 0; i < written; ++i)
            if (pass.returned[i]) settle(pending[i], pass.returned[i]->first, pass.returned[i]->second, {});
        if (clean) break;

        std::vector<size_t> next;
        if (pass.running) {
            const size_t culprit = *pass.running;
            LONG outcome = ZRPBModuleEndedProcess;
            LONG code = static_cast<LONG>(pass.ending.code);
            if (pass.timedOut) {
                outcome = ZRPBModuleTimedOut;
                code = static_cast<LONG>(request.timeoutSeconds * 1000.0);
            } else if (pass.ending.ending == ChildOutcome::Ending::Crashed) {
                outcome = ZRPBModuleCrashed;
            }
            std::string detail;
            if (outcome == ZRPBModuleCrashed) detail = "crashed (" + pass.ending.detail + ")";
            settle(pending[culprit], outcome, code, detail);
            onOutsideOutcome(modules[pending[culprit]].path, outcome, code);
            for (size_t i = written; i < list.size(); ++i)
                if (i != culprit) next.push_back(pending[i]);
        } else {
            // The worker ended outside every module: starting, or writing. Trying the same list
            // again would end the same way.
            const std::string why = pass.timedOut ? "stopped after " + std::to_string(OutsideModuleLimit.count()) + " s outside any module"
                                    : pass.ending.ending == ChildOutcome::Ending::Crashed
                                        ? "crashed (" + pass.ending.detail + ")"
                                        : "ended with exit status " + std::to_string(pass.ending.code);
            ThrowRefused("the installation's worker process " + why + " outside any module; " +
                         std::to_string(modules.size() - settled) + " modules were not installed");
        }
        pending = std::move(next);
    }
    std::vector<ModuleReport> result;
    for (std::optional<ModuleReport> &report : reports)
        if (report) result.push_back(std::move(*report));
    return result;
}

} // namespace zrpb
