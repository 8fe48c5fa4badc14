#include "install/module_run.h"

#include "install/module_recording.h"
#include "kit/handles.h"
#include "kit/module_loading.h"
#include "store/catalogue_writer.h"

#include <algorithm>

namespace install {

namespace {

constexpr char DllInstallName[] = "DllInstall";

// Before the module's record is taken, so that no record claims a catalogue without the removals.
void DropUnregistered(const std::vector<ModulePlugin> &earlier, const std::vector<ModulePlugin> &now)
{
    for (const ModulePlugin &plugin : earlier)
        if (std::find(now.begin(), now.end(), plugin) == now.end())
            (void)CommitOperation(CCatalogueOperation::Remove({plugin.category, plugin.plugin}));
}

} // namespace

ModuleOutcome LoadAndInstall(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                             std::vector<ModulePlugin> &plugins, ModuleLoading loading) noexcept
{
    ModuleOutcome outcome;
    trace.Print(TraceStep::Path, path);
    kit::ModuleHandle module =
        loading == ModuleLoading::ByFullPath ? kit::LoadModuleByFullPath(path) : kit::ModuleHandle(LoadLibraryW(path));
    trace.Print(TraceStep::Loaded);
    if (!module) {
        outcome.code = static_cast<LONG>(GetLastError());
        return outcome;
    }
    outcome.result = ZRPBModuleNoEntryPoint;
    if (const auto entry = kit::ModuleExport<DllInstallEntry>(module.Get(), DllInstallName)) {
        trace.Print(TraceStep::EntryFound);
        // What a module reports of its own installation goes into its record only; the
        // next module is installed either way.
        installation.BeginModule();
        const HRESULT hr = entry(TRUE, nullptr);
        plugins = installation.EndModule();
        outcome.result = FAILED(hr) ? ZRPBModuleEntryFailed : ZRPBModuleInstalled;
        outcome.code = hr;
        trace.Print(TraceStep::Installed);
    }
    module.Reset();
    trace.Print(TraceStep::Freed);
    return outcome;
}

ModuleOutcome RunModule(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                        const std::vector<ModulePlugin> *earlier, ModuleLoading loading) noexcept
{
    std::vector<ModulePlugin> plugins;
    const ModuleOutcome outcome = LoadAndInstall(path, trace, installation, plugins, loading);
    try {
        if (earlier && outcome.result == ZRPBModuleInstalled) DropUnregistered(*earlier, plugins);
        installation.Record(NewModuleRecord(path, outcome.result, outcome.code, std::move(plugins)));
    } catch (...) {
        // Without its record the module is only run again next time.
    }
    installation.WriteIfDue();
    return outcome;
}

ModuleOutcome RunModuleKeeping(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                               const std::vector<ModulePlugin> &kept) noexcept
{
    std::vector<ModulePlugin> plugins;
    std::vector<CCatalogueOperation> operations;
    if (!kept.empty()) installation.KeepOperations(&operations);
    const ModuleOutcome outcome = LoadAndInstall(path, trace, installation, plugins, ModuleLoading::AsNamed);
    installation.KeepOperations(nullptr);
    try {
        const auto removedByModule = [&](const ModulePlugin &plugin) {
            return std::any_of(operations.begin(), operations.end(), [&](const CCatalogueOperation &operation) {
                return operation.IsRemoval() && operation.Path().size() == 2 && operation.Path()[0] == plugin.category &&
                       operation.Path()[1] == plugin.plugin;
            });
        };
        // A record of another outcome keeps the earlier plugins anyway (PutModuleRecord).
        if (outcome.result == ZRPBModuleInstalled)
            for (const ModulePlugin &plugin : kept)
                if (std::find(plugins.begin(), plugins.end(), plugin) == plugins.end() && !removedByModule(plugin))
                    plugins.push_back(plugin);
        installation.Record(NewModuleRecord(path, outcome.result, outcome.code, std::move(plugins)));
    } catch (...) {
        // Without its record the module is only run again next time.
    }
    installation.WriteIfDue();
    return outcome;
}

ModuleOutcome HandOverModule(LPCWSTR path, const InstallTrace &trace, InstallationScope &installation,
                             ModuleChanges &changes) noexcept
{
    std::vector<ModulePlugin> plugins;
    changes = ModuleChanges();
    installation.HandOver();
    installation.KeepOperations(&changes.operations);
    // Only the tool hands over, and it loads the modules it chose by their full paths.
    const ModuleOutcome outcome = LoadAndInstall(path, trace, installation, plugins, ModuleLoading::ByFullPath);
    installation.KeepOperations(nullptr);
    try {
        changes.record = NewModuleRecord(path, outcome.result, outcome.code, std::move(plugins));
    } catch (...) {
        // Handed over without its record, the module is only run again next time.
        changes.record = ModuleRecord();
    }
    return outcome;
}

} // namespace install
