#include "install/module_run.h"

#include "kit/handles.h"

namespace install {

namespace {

constexpr char DllInstallName[] = "DllInstall";

} // namespace

ModuleOutcome RunModule(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation) noexcept
{
    ModuleOutcome outcome;
    trace.Print(TraceStep::Path, path);
    kit::ModuleHandle module(LoadLibraryW(path));
    trace.Print(TraceStep::Loaded);
    if (!module) {
        outcome.code = static_cast<LONG>(GetLastError());
        return outcome;
    }
    outcome.result = ZRPBModuleNoEntryPoint;
    if (const auto entry = kit::ModuleExport<DllInstallEntry>(module.Get(), DllInstallName)) {
        trace.Print(TraceStep::EntryFound);
        // What a module reports of its own installation goes into its record only; the next
        // module is installed either way.
        const HRESULT hr = entry(TRUE, nullptr);
        outcome.result = FAILED(hr) ? ZRPBModuleEntryFailed : ZRPBModuleInstalled;
        outcome.code = hr;
        trace.Print(TraceStep::Installed);
        installation.WriteIfDue();
    }
    module.Reset();
    trace.Print(TraceStep::Freed);
    return outcome;
}

} // namespace install
