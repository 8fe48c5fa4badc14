// zrpb install-worker LIST PROGRESS [--start I] [--limit N] [--claims FOLDER] [--trace]: a worker
// process of "zrpb install". It runs the modules of LIST one at a time, from the I-th on, in one
// installation of the module's that writes nothing (IZRPBModuleHandOver), and tells the parent
// in PROGRESS what each module changed (install_worker.h); the parent writes it. With --claims
// it runs only the modules it is the first to claim; after N modules it ends, for a fresh
// worker to go on before the process's own limits (the loader's, say) are reached. Whatever a
// module does to the process is the parent's to find out.
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/command_error.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/install_worker.h"
#include "tools/zrpb/process.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

#include <cstdlib>

namespace zrpb {

namespace {

// The trace of the module's bulk installation, made from the outcome: a module that never
// returns shows its path alone.
std::string TraceSteps(LONG outcome)
{
    if (outcome == ZRPBModuleNotLoadable) return " LL";
    if (outcome == ZRPBModuleNoEntryPoint) return " LL FL";
    return " LL GPA DLLI FL";
}

size_t CountArgument(const ParsedCommand &arguments, const char *name, size_t otherwise)
{
    const std::optional<std::string> text = arguments.Value(name);
    if (!text) return otherwise;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text->c_str(), &end, 10);
    if (text->empty() || *end != 0) ThrowUsage(std::string("--") + name + ": expected a number");
    return static_cast<size_t>(value);
}

// Loads the module, calls its DllInstall and frees it; what it changed comes back as bytes.
WorkerEvent RunOne(IZRPBModuleHandOver &handOver, const WorkerModule &module, size_t index)
{
    const kit::BString path(module.path);
    WorkerEvent done;
    done.kind = WorkerEvent::Kind::Done;
    done.index = index;
    kit::BString changes;
    ThrowIfFailed(handOver.RunModule(path.Get(), module.flags, &done.outcome, &done.code, &changes),
                  "IZRPBModuleHandOver::RunModule");
    done.changes.assign(reinterpret_cast<const char *>(changes.Get()), SysStringByteLen(changes.Get()));
    return done;
}

int Run(const ParsedCommand &arguments)
{
    const std::vector<WorkerModule> modules = ReadWorkerList(kit::FromUtf8(arguments.Positional()[0]));
    ProgressWriter progress(kit::FromUtf8(arguments.Positional()[1]));
    const bool trace = arguments.Flag("trace");
    const size_t start = CountArgument(arguments, "start", 0);
    const size_t limit = CountArgument(arguments, "limit", modules.size());
    const std::optional<std::string> claimsText = arguments.Value("claims");
    const kit::WString claims = claimsText ? kit::FromUtf8(*claimsText) : kit::WString();
    EndProcessOnFaults();

    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    const kit::ComPtr<IZRPBModuleInstallation> installation = ModuleInstallationOf(service);
    kit::ComPtr<IZRPBModuleHandOver> handOver;
    ThrowIfFailed(service.QueryInterface(IID_IZRPBModuleHandOver, handOver), "QueryInterface(IZRPBModuleHandOver)");
    ThrowIfFailed(installation->BeginInstallation(), "IZRPBModuleInstallation::BeginInstallation");
    size_t ran = 0;
    size_t next = start;
    for (; next < modules.size() && ran < limit; ++next) {
        if (!claims.empty() && !ClaimModule(claims, next)) continue;
        WorkerEvent started;
        started.index = next;
        progress.Write(started);
        // Beside other workers a module's line is written whole once it returned, so that the
        // lines of modules running at once do not mix; alone, its path comes first, and stands
        // by itself when the module never returns.
        const std::string line = "\n" + kit::ToUtf8(modules[next].path);
        if (trace && claims.empty()) WriteOut(line);
        const WorkerEvent done = RunOne(*handOver.Get(), modules[next], next);
        if (trace) WriteOut((claims.empty() ? std::string() : line) + TraceSteps(done.outcome));
        progress.Write(done);
        ++ran;
    }
    // Nothing was written, so ending the installation only lets its collection go.
    (void)installation->EndInstallation();
    if (next >= modules.size()) {
        WorkerEvent finished;
        finished.kind = WorkerEvent::Kind::Finished;
        progress.Write(finished);
    }
    return ExitSuccess;
}

} // namespace

const Command &InstallWorkerCommand()
{
    static const Command command{{"install-worker",
                                  "LIST PROGRESS",
                                  "Installs the modules of a list; the worker process of install.",
                                  {{"trace", OptionKind::Flag, "", "print the trace of each module"},
                                   {"start", OptionKind::Value, "I", "the first module of the list to run"},
                                   {"limit", OptionKind::Value, "N", "the most modules to run"},
                                   {"claims", OptionKind::Value, "FOLDER", "run only the modules claimed first here"}},
                                  2,
                                  2,
                                  {}},
                                 Run,
                                 true};
    return command;
}

} // namespace zrpb
