/*
 * Runs the modules of a request through worker processes, one worker at a time, and gathers what
 * each reports. For each run the pending modules are listed in a fresh temporary folder beside a
 * copy of the server, and the worker's report is polled until the worker ends or overstays a
 * limit. The lines read keep track of which module is running, in which check, and since when.
 * That state decides which module is blamed when a worker ends badly, and what the next worker
 * gets.
 */
#include "tools/zrpb/validation_run.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/process.h"
#include "tools/zrpb/registry_capture.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/text_conversion.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace zrpb {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr unsigned PollMilliseconds = 2;
// The longest a worker may spend outside a module: starting, with its copy of the server.
constexpr std::chrono::seconds OutsideModuleLimit{60};

// A worker's folder: the list, the report, and the copies of the server and its catalogue.
class ValidationFolder {
public:
    explicit ValidationFolder(unsigned run)
    {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) ThrowRefused("no folder for temporary files: " + error.message());
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            m_path = base / ("zrpb-validate-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(run) + "-" +
                             std::to_string(attempt));
            // create_directory also returns false for a folder that is already there, so a
            // leftover "zrpb-validate-4120-0-0" leads on to "zrpb-validate-4120-0-1".
            if (fs::create_directory(m_path, error)) return;
        }
        ThrowRefused("cannot make a folder for the validation's worker in " + base.string());
    }
    ValidationFolder(const ValidationFolder &) = delete;
    ValidationFolder &operator=(const ValidationFolder &) = delete;
    ~ValidationFolder()
    {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    fs::path File(const std::string &name) const { return m_path / name; }

private:
    fs::path m_path;
};

// The server the tool's activation reaches, copied with its catalogue; the records stay
// behind, so that the copy's installations start from nothing of the machine's.
kit::WString CopyServer(const ValidationFolder &folder)
{
    const kit::WString server = RegisteredServerPath().value_or(ModuleBesideTool("ZRPluginBase"));
    const fs::path copy = folder.File("ZRPluginBase" + fs::path(server).extension().string());
    std::error_code error;
    if (!fs::copy_file(fs::path(server), copy, error))
        ThrowRefused("cannot copy the server " + kit::ToUtf8(server) + " for the validation: " + error.message());
    const fs::path catalogue(CatalogueFileOf(server));
    // A server without a catalogue is no error: exists then returns false with the error cleared,
    // and the copy starts without one.
    if (fs::exists(catalogue, error)) fs::copy_file(catalogue, folder.File("ZRPluginBase.cfg"), error);
    if (error) ThrowRefused("cannot copy the catalogue " + catalogue.string() + " for the validation: " + error.message());
    return copy.string<WCHAR>();
}

std::string EndingText(const ChildOutcome &ending, bool timedOut, double limit)
{
    // Tested first, so that whatever outcome the stopped worker has does not hide the time limit
    // as the reason.
    if (timedOut) {
        char text[64];
        std::snprintf(text, sizeof text, "did not finish within %g s and was stopped", limit);
        return text;
    }
    if (ending.ending == ChildOutcome::Ending::Crashed) return "crashed (" + ending.detail + ")";
    return "ended the process (exit status " + std::to_string(ending.code) + ")";
}

} // namespace

std::vector<ModuleValidation> ValidateInWorkers(const ValidationRequest &request)
{
    if (ProgramPath().empty()) ThrowRefused("cannot find the tool's own program file for the worker process");
    std::vector<ModuleValidation> reports(request.modules.size());
    for (size_t i = 0; i < reports.size(); ++i) reports[i].path = kit::ToUtf8(request.modules[i]);
    // Holds indexes into request.modules. A worker numbers modules by their place in its list, so
    // with pending {2, 3} its module 0 is reports[2].
    std::vector<size_t> pending(reports.size());
    for (size_t i = 0; i < pending.size(); ++i) pending[i] = i;
    for (unsigned run = 0; !pending.empty(); ++run) {
        // What a dead worker found of the modules it had not finished is found again.
        for (size_t module : pending) reports[module].results.clear();
        // Declared before the worker and the reader, so it is destroyed after them, when the
        // reader's handle on the report is closed.
        const ValidationFolder folder(run);
        std::string list;
        for (size_t module : pending) list += kit::ToUtf8(request.modules[module]) + "\n";
        if (FILE *file = _wfopen(folder.File("modules.txt").string<WCHAR>().c_str(), kit::FromUtf8("wb").c_str())) {
            std::fwrite(list.data(), 1, list.size(), file);
            std::fclose(file);
        } else {
            ThrowRefused("cannot write the validation's list");
        }
        const kit::WString server = CopyServer(folder);
        const std::string token = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(run);
        const fs::path reportFile = folder.File("report.txt");

        WatchedChild worker(ProgramPath(), {"validate-worker", kit::ToUtf8(folder.File("modules.txt").string<WCHAR>()),
                                            kit::ToUtf8(reportFile.string<WCHAR>()), kit::ToUtf8(server), token,
                                            "--level", std::to_string(request.level), "--seed", std::to_string(request.seed)});
        ReportReader reader(reportFile.string<WCHAR>());
        std::vector<bool> finished(pending.size(), false);
        std::optional<size_t> running; // of pending
        // A module that ends the worker before its first S line has the failure put on "load".
        std::string check = "load";
        Clock::time_point since = Clock::now();
        const auto limit = std::chrono::duration<double>(request.timeoutSeconds);
        const auto take = [&]() {
            for (const ReportLine &line : reader.ReadNew()) {
                // A number beyond the list is ignored, as it would index outside pending and
                // finished.
                if (line.module >= pending.size()) continue;
                switch (line.kind) {
                case 'M':
                    running = line.module;
                    check = "load";
                    // The clock starts when the parent reads the line, and anew at each M, so a
                    // module begun twice has the full limit each time.
                    since = Clock::now();
                    break;
                case 'S':
                    check = line.check;
                    break;
                case 'R':
                    reports[pending[line.module]].results.push_back(line.result);
                    break;
                case 'D':
                    // From here until the next M no module can be blamed, and OutsideModuleLimit
                    // applies.
                    running.reset();
                    since = Clock::now();
                    break;
                case 'F':
                    finished[line.module] = true;
                    break;
                }
            }
        };
        bool timedOut = false;
        while (!worker.Wait(PollMilliseconds)) {
            // Read before the clock is looked at, so that an M or D line already in the file
            // restarts it first.
            take();
            if (running ? Clock::now() - since > limit : Clock::now() - since > OutsideModuleLimit) {
                worker.Stop();
                timedOut = true;
                break;
            }
        }
        // The worker may have written lines between the last poll and its end; without this read a
        // finished module could be taken for an unfinished one.
        take();
        RemoveCapture(token);
        const ChildOutcome &ending = worker.Outcome();
        if (ending.ending == ChildOutcome::Ending::NotStarted)
            ThrowRefused("the validation's worker process did not start (" + ending.detail + ")");
        const bool clean = !timedOut && ending.ending == ChildOutcome::Ending::Exited && ending.code == 0;
        // With no module to blame, the whole validation is refused instead of one module being
        // failed for it.
        if (!running && !clean)
            ThrowRefused("the validation's worker process " + EndingText(ending, timedOut, OutsideModuleLimit.count()) +
                         " outside any module");
        if (running) {
            // The failure goes on the check last begun, behind the results already read.
            reports[pending[*running]].results.push_back(
                {check, {}, ValidationStatus::Failed, EndingText(ending, timedOut, request.timeoutSeconds)});
            finished[*running] = true;
        }
        // The order is kept. If module 1 of {0, 1, 2} crashes before any F line has come, next is
        // {0, 2}, and the new worker numbers these 0 and 1.
        std::vector<size_t> next;
        for (size_t i = 0; i < pending.size(); ++i)
            if (!finished[i]) next.push_back(pending[i]);
        // A worker that ended well has finished every module; one that did not, left nothing
        // to repeat endlessly: the module it was in is settled.
        if (clean || next.size() == pending.size()) break;
        pending = std::move(next);
    }
    return reports;
}

} // namespace zrpb
