#include "tools/zrpb/isolated_install.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/hresult_text.h"
#include "tools/zrpb/install_progress.h"
#include "tools/zrpb/install_worker.h"
#include "tools/zrpb/process.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/text_conversion.h"

#include <ZRPluginBase.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

namespace zrpb {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How often the worker's progress is read while it runs.
constexpr unsigned PollMilliseconds = 1;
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
constexpr char ScratchPrefix[] = "zrpb-install-";

// The folders that installations of processes no longer running left behind (killed outright,
// they could not remove their own).
void RemoveAbandonedScratchFolders(const fs::path &base)
{
    std::error_code error;
    for (fs::directory_iterator entry(base, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.rfind(ScratchPrefix, 0) != 0) continue;
        char *rest = nullptr;
        const unsigned long owner = std::strtoul(name.c_str() + sizeof ScratchPrefix - 1, &rest, 10);
        if (owner == 0 || *rest != '-' || owner == GetCurrentProcessId() || ProcessRuns(owner)) continue;
        std::error_code ignored;
        fs::remove_all(entry->path(), ignored);
    }
}

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) ThrowRefused("no folder for temporary files: " + error.message());
        RemoveAbandonedScratchFolders(base);
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            m_path = base / (ScratchPrefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt));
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


// What became of one module: the outcome, and either what it changed or the end that only
// the tool saw.
struct ModuleEnd {
    LONG outcome = 0;
    LONG code = 0;
    bool outside = false;
    std::string changes;
    std::string detail;
};

// One worker process and what the tool knows of it.
struct Worker {
    std::unique_ptr<WatchedChild> child;
    std::unique_ptr<ProgressReader> reader;
    std::optional<size_t> running;
    Clock::time_point since = Clock::now();
};

// A module file that another process held open without sharing when it was loaded.
bool MetASharingLock(const WorkerEvent &done)
{
    return done.outcome == ZRPBModuleNotLoadable && (done.code == ERROR_SHARING_VIOLATION || done.code == ERROR_LOCK_VIOLATION);
}

// A signal that came from outside the module (a kill): the module is tried again once.
bool SentFromOutside(const ChildOutcome &ending)
{
    return ending.ending == ChildOutcome::Ending::Crashed && IsStopSignal(ending.code);
}

class WorkerPool {
public:
    WorkerPool(const InstallRequest &request, const std::vector<WorkerRun> &modules)
        : m_request(request), m_modules(modules), m_results(modules.size()), m_started(modules.size()),
          m_retried(modules.size()), m_unstarted(modules.size())
    {
        std::vector<WorkerModule> list;
        for (const WorkerRun &run : modules) list.push_back({run.flags, run.path});
        m_list = m_scratch.File("modules.txt");
        WriteWorkerList(m_list, list);
        if (request.jobs > 1) {
            m_claims = m_scratch.File("claims");
            if (!CreateDirectoryW(m_claims.c_str(), nullptr)) ThrowRefused("cannot make the workers' claims folder");
        }
    }

    size_t Modules() const noexcept { return m_modules.size(); }
    size_t Done() const noexcept { return m_done; }
    bool Running() const noexcept { return !m_workers.empty(); }
    std::vector<std::string> InFlight() const
    {
        std::vector<std::string> paths;
        for (const Worker &worker : m_workers)
            if (worker.running) paths.push_back(kit::ToUtf8(m_modules[*worker.running].path));
        return paths;
    }
    // The result of module index once it is known.
    std::optional<ModuleEnd> &Result(size_t index) { return m_results[index]; }

    // Starts workers while modules wait for one and fewer than the jobs run.
    bool WantsWorker() const noexcept { return m_workers.size() < m_request.jobs && m_unstarted > m_workers.size(); }

    void StartWorker()
    {
        size_t start = m_firstUnstarted;
        while (start < m_modules.size() && (m_started[start] || m_results[start])) ++start;
        m_firstUnstarted = start;
        // With no worker left, a claim on a module that never started belongs to a worker that
        // died between claiming it and saying so: it is given back.
        if (!m_claims.empty() && m_workers.empty() && m_spawned > 0)
            for (size_t i = start; i < m_modules.size(); ++i)
                if (!m_started[i] && !m_results[i]) ReleaseClaim(m_claims, i);
        // Without claims a worker runs the modules from start on as they come: only as far as
        // none has run yet (a module tried again sits before others that have).
        size_t limit = ModulesPerWorker();
        if (m_claims.empty()) {
            size_t run = 0;
            while (start + run < m_modules.size() && run < limit && !m_started[start + run] && !m_results[start + run]) ++run;
            limit = run;
        }
        const kit::WString progress = m_scratch.File(("progress-" + std::to_string(m_spawned++) + ".txt").c_str());
        std::vector<std::string> arguments = {"install-worker", kit::ToUtf8(m_list), kit::ToUtf8(progress),
                                              "--start", std::to_string(start), "--limit", std::to_string(limit)};
        if (!m_claims.empty()) arguments.insert(arguments.end(), {"--claims", kit::ToUtf8(m_claims)});
        if (m_request.trace) arguments.push_back("--trace");
        Worker worker;
        worker.child = std::make_unique<WatchedChild>(ProgramPath(), arguments);
        worker.reader = std::make_unique<ProgressReader>(progress);
        m_workers.push_back(std::move(worker));
    }

    // Reads what the workers did and settles those that ended; true when anything happened.
    bool Poll()
    {
        bool moved = false;
        for (size_t i = 0; i < m_workers.size();) {
            Worker &worker = m_workers[i];
            moved |= Take(worker);
            if (worker.child->Wait(0)) {
                Take(worker);
                Ended(worker, worker.child->Outcome());
                m_workers.erase(m_workers.begin() + static_cast<std::ptrdiff_t>(i));
                moved = true;
                continue;
            }
            const auto spent = Clock::now() - worker.since;
            if (worker.running ? spent > std::chrono::duration<double>(m_request.timeoutSeconds) : spent > OutsideModuleLimit) {
                worker.child->Stop();
                Take(worker);
                if (!worker.running)
                    ThrowRefused("the installation's worker process stopped after " + std::to_string(OutsideModuleLimit.count()) +
                                 " s outside any module; " + std::to_string(m_modules.size() - m_done) + " modules were not installed");
                Settle(*worker.running, {ZRPBModuleTimedOut, static_cast<LONG>(m_request.timeoutSeconds * 1000.0), true, {}, {}});
                m_workers.erase(m_workers.begin() + static_cast<std::ptrdiff_t>(i));
                moved = true;
                continue;
            }
            ++i;
        }
        return moved;
    }

private:
    bool Take(Worker &worker)
    {
        bool any = false;
        for (WorkerEvent &event : worker.reader->ReadNew()) {
            any = true;
            worker.since = Clock::now();
            if (event.kind == WorkerEvent::Kind::Finished || event.index >= m_modules.size()) continue;
            if (event.kind == WorkerEvent::Kind::Started) {
                worker.running = event.index;
                if (!m_started[event.index]) --m_unstarted;
                m_started[event.index] = true;
            } else {
                worker.running.reset();
                m_outsideDeaths = 0;
                // A file held open without sharing is another process's moment, not the module's.
                if (MetASharingLock(event) && !m_retried[event.index]) {
                    Retry(event.index);
                    continue;
                }
                Settle(event.index, {event.outcome, event.code, false, std::move(event.changes), {}});
            }
        }
        return any;
    }

    // Once, in the next worker that comes to it.
    void Retry(size_t module)
    {
        m_retried[module] = true;
        m_started[module] = false;
        ++m_unstarted;
        m_firstUnstarted = std::min(m_firstUnstarted, module);
        if (!m_claims.empty()) ReleaseClaim(m_claims, module);
    }

    void Settle(size_t index, ModuleEnd result)
    {
        if (m_results[index]) return;
        if (!m_started[index]) --m_unstarted;
        m_started[index] = true;
        m_results[index] = std::move(result);
        ++m_done;
    }

    void Ended(Worker &worker, const ChildOutcome &ending)
    {
        if (ending.ending == ChildOutcome::Ending::NotStarted)
            ThrowRefused("the installation's worker process did not start (" + ending.detail + ")");
        if (worker.running) {
            const size_t module = *worker.running;
            if (SentFromOutside(ending) && !m_retried[module]) {
                // Not the module's doing, as far as can be told: a fresh worker tries it again.
                Retry(module);
                return;
            }
            const bool crashed = ending.ending == ChildOutcome::Ending::Crashed;
            Settle(module, {crashed ? ZRPBModuleCrashed : ZRPBModuleEndedProcess, static_cast<LONG>(ending.code), true, {},
                            crashed ? "crashed (" + ending.detail + ")" : std::string()});
            return;
        }
        if (ending.ending == ChildOutcome::Ending::Exited && ending.code == 0) return;
        // Between modules: a fresh worker goes on, unless the workers keep ending that way.
        if (++m_outsideDeaths < 3) return;
        const std::string why = ending.ending == ChildOutcome::Ending::Crashed ? "crashed (" + ending.detail + ")"
                                                                               : "ended with exit status " + std::to_string(ending.code);
        ThrowRefused("the installation's worker process " + why + " outside any module; " +
                     std::to_string(m_modules.size() - m_done) + " modules were not installed");
    }

    const InstallRequest &m_request;
    const std::vector<WorkerRun> &m_modules;
    ScratchFolder m_scratch;
    kit::WString m_list;
    kit::WString m_claims;
    std::vector<std::optional<ModuleEnd>> m_results;
    std::vector<bool> m_started;
    std::vector<bool> m_retried;
    size_t m_unstarted;
    size_t m_firstUnstarted = 0;
    size_t m_done = 0;
    size_t m_spawned = 0;
    unsigned m_outsideDeaths = 0;
    std::vector<Worker> m_workers;
};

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
                                          IZRPBModuleInstallation &installation,
                                          const std::function<void(const kit::WString &, LONG, LONG)> &onOutsideOutcome)
{
    if (ProgramPath().empty()) ThrowRefused("cannot find the tool's own program file for the worker process");
    kit::ComPtr<IZRPBModuleHandOver> handOver;
    ThrowIfFailed(installation.QueryInterface(IID_IZRPBModuleHandOver, reinterpret_cast<void **>(&handOver)),
                  "QueryInterface(IZRPBModuleHandOver)");
    WorkerPool pool(request, modules);
    InstallProgress progress(request.showProgress, modules.size());
    std::vector<ModuleReport> reports;
    reports.reserve(modules.size());

    // In the order of the list, whichever worker ran them and whenever it finished.
    const auto apply = [&](size_t index, const ModuleEnd &result) {
        if (result.outside) {
            onOutsideOutcome(modules[index].path, result.outcome, result.code);
        } else {
            kit::BString changes = kit::BString::Attach(
                SysAllocStringByteLen(result.changes.data(), static_cast<UINT>(result.changes.size())));
            if (!changes.Get()) ThrowCallFailure("keeping a module's changes", E_OUTOFMEMORY);
            ThrowIfFailed(handOver->ApplyModuleChanges(changes.Get(), modules[index].flags),
                          "IZRPBModuleHandOver::ApplyModuleChanges");
        }
        ModuleReport report;
        report.path = kit::ToUtf8(modules[index].path);
        report.result = ResultOf(result.outcome);
        report.outcome = result.outcome;
        report.code = result.code;
        report.reason = result.detail.empty() ? OutcomeReason(result.outcome, result.code) : result.detail;
        reports.push_back(std::move(report));
    };

    size_t applied = 0;
    bool started = false;
    while (applied < modules.size()) {
        while (applied < modules.size() && pool.Result(applied)) apply(applied, *pool.Result(applied)), ++applied;
        if (applied == modules.size()) break;
        while (pool.WantsWorker()) {
            // One worker after another: each new one sees all that the ones before it did.
            if (request.jobs == 1 && started) {
                ThrowIfFailed(installation.EndInstallation(), "IZRPBModuleInstallation::EndInstallation");
                ThrowIfFailed(installation.BeginInstallation(), "IZRPBModuleInstallation::BeginInstallation");
            }
            pool.StartWorker();
            started = true;
        }
        if (!pool.Poll()) std::this_thread::sleep_for(std::chrono::milliseconds(PollMilliseconds));
        progress.Show(pool.Done(), pool.InFlight());
    }
    return reports;
}

} // namespace zrpb
