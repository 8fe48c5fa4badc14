// zrpb install-worker LIST PROGRESS [--trace]: the worker process of "zrpb install". It installs
// the modules of LIST one after another in one installation of the module's
// (IZRPBModuleInstallation), so that their changes reach the catalogue together, and tells the
// parent in PROGRESS how far it got (install_worker.h). Whatever a module does to the process
// is the parent's to find out.
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/install_worker.h"
#include "tools/zrpb/process.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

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

int Run(const ParsedCommand &arguments)
{
    const std::vector<WorkerModule> modules = ReadWorkerList(kit::FromUtf8(arguments.Positional()[0]));
    ProgressWriter progress(kit::FromUtf8(arguments.Positional()[1]));
    const bool trace = arguments.Flag("trace");
    EndProcessOnFaults();

    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    const kit::ComPtr<IZRPBModuleInstallation> installation = ModuleInstallationOf(service);
    ThrowIfFailed(installation->BeginInstallation(), "IZRPBModuleInstallation::BeginInstallation");
    for (size_t i = 0; i < modules.size(); ++i) {
        progress.Write({WorkerEvent::Kind::Started, i});
        if (trace) WriteOut("\n" + kit::ToUtf8(modules[i].path));
        const kit::BString path(modules[i].path);
        LONG outcome = 0, code = 0;
        VARIANT_BOOL written = VARIANT_FALSE;
        ThrowIfFailed(installation->InstallModule(path.Get(), modules[i].flags, &outcome, &code, &written),
                      "IZRPBModuleInstallation::InstallModule");
        if (trace) WriteOut(TraceSteps(outcome));
        progress.Write({WorkerEvent::Kind::Done, i, outcome, code});
        if (written) progress.Write({WorkerEvent::Kind::Written, i});
    }
    const HRESULT hr = installation->EndInstallation();
    if (FAILED(hr)) {
        progress.Write({WorkerEvent::Kind::Failed, 0, 0, hr});
        return ExitRefused;
    }
    if (!modules.empty()) progress.Write({WorkerEvent::Kind::Written, modules.size() - 1});
    return ExitSuccess;
}

} // namespace

const Command &InstallWorkerCommand()
{
    static const Command command{{"install-worker",
                                  "LIST PROGRESS",
                                  "Installs the modules of a list; the worker process of install.",
                                  {{"trace", OptionKind::Flag, "", "print the trace of each module"}},
                                  2,
                                  2,
                                  {}},
                                 Run,
                                 true};
    return command;
}

} // namespace zrpb
