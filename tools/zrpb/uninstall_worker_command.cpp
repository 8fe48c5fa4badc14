// zrpb uninstall-worker FILE (uninstall_worker.h).
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/process.h"
#include "tools/zrpb/uninstall_worker.h"

#include "kit/handles.h"
#include "kit/module_loading.h"
#include "kit/text_conversion.h"

#include <ZRPluginBase.h>

namespace zrpb {

namespace {

using DllInstallFunction = HRESULT(STDAPICALLTYPE *)(BOOL, LPCWSTR);

int Run(const ParsedCommand &arguments)
{
    const kit::WString path = kit::FromUtf8(arguments.Positional()[0]);
    EndProcessOnFaults();
    // The module registers and unregisters through the service, as in an installation.
    const ComApartment apartment;
    LONG outcome = ZRPBModuleNotLoadable;
    LONG code = 0;
    {
        const kit::ModuleHandle module(kit::LoadModuleByFullPath(path.c_str()));
        if (!module) {
            code = static_cast<LONG>(GetLastError());
        } else if (const auto entry = kit::ModuleExport<DllInstallFunction>(module.Get(), "DllInstall")) {
            const HRESULT hr = entry(FALSE, nullptr);
            outcome = FAILED(hr) ? ZRPBModuleEntryFailed : ZRPBModuleInstalled;
            code = hr;
        } else {
            outcome = ZRPBModuleNoEntryPoint;
        }
    }
    WriteOut("\n" + std::to_string(outcome) + " " + std::to_string(code) + "\n");
    return ExitSuccess;
}

} // namespace

const Command &UninstallWorkerCommand()
{
    static const Command command{{"uninstall-worker",
                                  "FILE",
                                  "Calls a module's DllInstall(FALSE); the worker process of uninstall.",
                                  {},
                                  1,
                                  1,
                                  {}},
                                 Run,
                                 true};
    return command;
}

} // namespace zrpb
