// Levels 1 and 2: the module loads by its full path and installs; the plugins it registers,
// collected as an installation collects them; their class entries and the module's exports.
#include "tools/zrpb/validation_context.h"

#include "tools/zrpb/guid_text.h"
#include "tools/zrpb/hresult_text.h"
#include "tools/zrpb/isolated_install.h"

#include "kit/text_conversion.h"

#include <filesystem>

namespace zrpb {

namespace {

namespace fs = std::filesystem;

const char *const ThreadingModels[] = {"Apartment", "Free", "Both", "Neutral"};

bool ValidThreadingModel(const kit::WString &model)
{
    for (const char *valid : ThreadingModels)
        if (lstrcmpiW(model.c_str(), kit::FromUtf8(valid).c_str()) == 0) return true;
    return false;
}

bool SameFile(const kit::WString &a, const kit::WString &b)
{
    std::error_code error;
    const bool same = fs::equivalent(fs::path(a), fs::path(b), error);
    return error ? lstrcmpiW(a.c_str(), b.c_str()) == 0 : same;
}

bool NamesModule(const ValidationContext &context, const ValidatedPlugin &plugin)
{
    return plugin.entry && plugin.entry->captured && SameFile(plugin.entry->server, context.path);
}

// What is wrong with a plugin's class entry, or nothing.
std::string EntryFault(const ValidationContext &context, const ClassEntry &entry)
{
    if (entry.server.empty()) return "its class entry names no file";
    if (GetFileAttributesW(entry.server.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "its class entry names " + kit::ToUtf8(entry.server) + ", which does not exist";
    if (entry.captured && !SameFile(entry.server, context.path))
        return "the module wrote a class entry that names " + kit::ToUtf8(entry.server) + ", not the module";
    if (!entry.threadingModel) return "its class entry has no ThreadingModel";
    if (!ValidThreadingModel(*entry.threadingModel))
        return "its class entry's ThreadingModel \"" + kit::ToUtf8(*entry.threadingModel) + "\" is not valid";
    return {};
}

void CollectPlugins(ValidationContext &context)
{
    for (const ModulePlugin &collected : context.installed.plugins) {
        ValidatedPlugin plugin;
        plugin.clsid = collected.plugin;
        plugin.category = collected.category;
        if (FAILED(ParseGuid(plugin.clsid, plugin.id))) continue;
        for (const std::string &text : context.server->InterfacesOf(plugin.clsid, plugin.category)) {
            IID iid;
            if (SUCCEEDED(ParseGuid(text, iid))) plugin.interfaces.push_back(iid);
        }
        for (const auto &[clsid, entry] : context.capturedClasses)
            if (lstrcmpiW(kit::FromUtf8(clsid).c_str(), kit::FromUtf8(plugin.clsid).c_str()) == 0) plugin.entry = entry;
        if (!plugin.entry) plugin.entry = context.registry->MachineClass(plugin.clsid);
        context.plugins.push_back(std::move(plugin));
    }
}

void RunEntryChecks(ValidationContext &context)
{
    ResultSink &results = *context.results;
    for (ValidatedPlugin &plugin : context.plugins) {
        if (plugin.entry) results.Verdict("class-entry", plugin.clsid, EntryFault(context, *plugin.entry));
        if (NamesModule(context, plugin))
            results.Verdict("class-export", plugin.clsid,
                            context.getClassObject ? "" : "its class entry names the module, which exports no DllGetClassObject");
    }
    if (!context.getClassObject) return;
    results.Verdict("unload-export", {}, context.canUnloadNow ? "" : "the module exports DllGetClassObject but no DllCanUnloadNow");
    for (ValidatedPlugin &plugin : context.plugins) {
        results.Begin("class-registered");
        IUnknown *factory = nullptr;
        const HRESULT hr = context.getClassObject(plugin.id, IID_IClassFactory, reinterpret_cast<void **>(&factory));
        const bool answered = SUCCEEDED(hr) && factory;
        if (answered) factory->Release();
        plugin.served = answered || NamesModule(context, plugin);
        if (answered)
            results.Verdict("class-registered", plugin.clsid,
                            NamesModule(context, plugin) ? ""
                                                         : "DllGetClassObject serves it, but the module registers no class entry for it");
    }
}

} // namespace

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    return text;
}

bool ValidationContext::HasServedClasses() const
{
    for (const ValidatedPlugin &plugin : plugins)
        if (plugin.served) return true;
    return false;
}

bool RunInstallCheck(ValidationContext &context)
{
    ResultSink &results = *context.results;
    results.Begin("load");
    DWORD error = 0;
    context.module = LoadModuleForValidation(context.path, error);
    if (!context.module.IsValid()) {
        results.Fail("load", {}, "cannot be loaded: " + HresultText(HRESULT_FROM_WIN32(error)));
        return false;
    }
    results.Pass("load");
    context.install = kit::ModuleExport<InstallEntry>(context.module.Get(), "DllInstall");
    context.getClassObject = kit::ModuleExport<GetClassObjectEntry>(context.module.Get(), "DllGetClassObject");
    context.canUnloadNow = kit::ModuleExport<CanUnloadNowEntry>(context.module.Get(), "DllCanUnloadNow");
    results.Verdict("dllinstall", {}, context.install ? "" : "exports no DllInstall");
    if (!context.install) return false;

    results.Begin("install");
    context.installed = context.server->InstallModule(context.path);
    // Only the second install compares the writes themselves.
    if (context.level >= 8) context.capturedAfterInstall = context.registry->Snapshot();
    context.capturedClasses = context.registry->CapturedClasses();
    context.registry->Clear();
    if (context.installed.outcome != ZRPBModuleInstalled) {
        results.Fail("install", {}, OutcomeReason(context.installed.outcome, context.installed.code));
        return false;
    }
    results.Pass("install");
    return true;
}

void RunCollectedChecks(ValidationContext &context)
{
    context.installed.plugins = context.server->PluginsOf(context.path);
    CollectPlugins(context);
    bool namesItself = false;
    for (const ValidatedPlugin &plugin : context.plugins) namesItself = namesItself || NamesModule(context, plugin);
    // Plugins registered for a host that creates them some other way: nothing of a class to check.
    if (!context.getClassObject && !namesItself) context.results->Note("install", {}, "descriptions only");
    if (context.level >= 2) RunEntryChecks(context);
    else
        for (ValidatedPlugin &plugin : context.plugins) plugin.served = context.getClassObject && NamesModule(context, plugin);
}

} // namespace zrpb
