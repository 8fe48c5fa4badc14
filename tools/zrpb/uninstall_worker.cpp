#include "tools/zrpb/uninstall_worker.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/file_bytes.h"
#include "tools/zrpb/isolated_install.h"
#include "tools/zrpb/process.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/text_conversion.h"

#include <ZRPluginBase.h>

#include <filesystem>
#include <sstream>
#include <system_error>

namespace zrpb {

namespace {

namespace fs = std::filesystem;

// The worker's standard output, in a file of the system's temporary folder that goes with it.
class OutputFile {
public:
    OutputFile()
    {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) ThrowRefused("no folder for temporary files: " + error.message());
        m_path = base / ("zrpb-uninstall-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++s_count) + ".out");
    }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile()
    {
        std::error_code error;
        fs::remove(m_path, error);
    }
    kit::WString Path() const { return m_path.string<WCHAR>(); }

private:
    static inline unsigned s_count = 0;
    fs::path m_path;
};

// The "OUTCOME CODE" of the worker's last line; false when there is none.
bool ReadOutcome(const std::string &output, LONG &outcome, LONG &code)
{
    std::string last;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) last = line;
    }
    std::istringstream fields(last);
    return static_cast<bool>(fields >> outcome >> code) && fields.peek() == std::char_traits<char>::eof();
}

} // namespace

std::string UninstallInWorker(const kit::WString &module, double timeoutSeconds)
{
    if (ProgramPath().empty()) ThrowRefused("cannot find the tool's own program file for the worker process");
    const OutputFile output;
    ChildStreams streams;
    streams.output = output.Path();
    const ChildOutcome child = RunChild(ProgramPath(), {"uninstall-worker", kit::ToUtf8(module)}, timeoutSeconds, streams);
    const LONG code = static_cast<LONG>(child.code);
    switch (child.ending) {
    case ChildOutcome::Ending::NotStarted:
        ThrowRefused("cannot start the worker process: " + child.detail);
    case ChildOutcome::Ending::Crashed:
        return OutcomeReason(ZRPBModuleCrashed, code);
    case ChildOutcome::Ending::TimedOut:
        return OutcomeReason(ZRPBModuleTimedOut, static_cast<LONG>(timeoutSeconds * 1000));
    case ChildOutcome::Ending::Exited:
        break;
    }
    LONG outcome = 0, result = 0;
    if (child.code != 0 || !ReadOutcome(ReadFileBytes(output.Path()).value_or(""), outcome, result))
        return OutcomeReason(ZRPBModuleEndedProcess, code);
    return outcome == ZRPBModuleInstalled ? std::string() : OutcomeReason(outcome, result);
}

} // namespace zrpb
