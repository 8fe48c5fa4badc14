// What a bulk installation did with each module, and how the tool tells the user: the
// parser of the module's trace (a line feed, the module's path, then " LL", " GPA", " DLLI"
// and " FL" as the steps happen), the progress line on a terminal, and the closing summary.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zrpb {

enum class ModuleResult {
    NotLoadable,  // LoadLibraryW failed: not a module, wrong architecture, missing dependency
    NoEntryPoint, // loaded, but exports no DllInstall
    Called,       // in-process mode: DllInstall was called; the bulk installation keeps its result
    Installed,    // with the worker: DllInstall succeeded
    Failed,       // with the worker: crashed, hung, ended the process or DllInstall failed
    Unchanged,    // with the worker: skipped, installed before and not changed since
    Quarantined,  // with the worker: skipped, its last run did not install it and it has not changed
    Untrusted,    // not loaded: others can change where it lies (location_check.h); reason says how
};

struct ModuleReport {
    std::string path;
    ModuleResult result = ModuleResult::NotLoadable;
    std::string reason; // for Failed
    // With the worker: the module's ZRPBModuleOutcome and its code.
    long outcome = 0;
    long code = 0;
};

// Reads the trace as it arrives, in pieces of any size.
class TraceReader {
public:
    // Called once per module, when its load has been tried.
    std::function<void(const std::string &path)> onModuleTried;

    void Feed(std::string_view bytes);
    // Ends the last line; call once all bytes are in.
    void Finish();
    const std::vector<ModuleReport> &Modules() const noexcept { return m_modules; }

private:
    void EndLine();

    std::string m_line;
    bool m_inLine = false;
    bool m_announced = false;
    std::vector<ModuleReport> m_modules;
};

// "3 modules tried: 2 called, 1 without DllInstall" in process, "1,000 modules: 3 installed,
// 995 unchanged, 2 quarantined" with the worker: the headline count (what the mode knows of a
// module that went through) always, the others when above zero.
std::string InstallSummary(const std::vector<ModuleReport> &modules, ModuleResult headline);

// With a comma between each three digits: "1,000".
std::string CountText(size_t count);

// One progress line on a terminal, rewritten in place for each module.
class ProgressLine {
public:
    explicit ProgressLine(std::function<void(std::string_view)> write) : m_write(std::move(write)) {}
    void Show(const std::string &text);
    // Blanks the line, so that what follows starts on a clean one.
    void Clear();

private:
    std::function<void(std::string_view)> m_write;
    size_t m_shown = 0;
};

} // namespace zrpb
