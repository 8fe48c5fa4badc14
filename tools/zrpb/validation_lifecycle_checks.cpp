// Levels 6, 8, 9 and 10: objects in the apartments their ThreadingModel allows, a second
// install, the uninstall, and the checks of levels 3 to 6 over and over.
#include "tools/zrpb/validation_context.h"

#include "tools/zrpb/process_usage.h"
#include "tools/zrpb/validation_checks.h"

#include "kit/com_ptr.h"
#include "kit/text_conversion.h"

#include <algorithm>
#include <random>
#include <thread>

namespace zrpb {

namespace {

struct Apartment {
    const char *name;
    DWORD init;
    // The threading models whose objects live in it.
    std::vector<const char *> models;
};

const Apartment Apartments[] = {
    {"the multi-threaded apartment", COINIT_MULTITHREADED, {"Free", "Both", "Neutral"}},
    {"a single-threaded apartment", COINIT_APARTMENTTHREADED, {"Apartment", "Both", "Neutral"}},
};

bool Allows(const Apartment &apartment, const kit::WString &model)
{
    for (const char *allowed : apartment.models)
        if (lstrcmpiW(model.c_str(), kit::FromUtf8(allowed).c_str()) == 0) return true;
    return false;
}

// Creates the object on a thread of its own in the apartment and asks it for every interface
// its description lists; what went wrong, or nothing.
std::string UseInApartment(const ValidationContext &context, const ValidatedPlugin &plugin, DWORD init)
{
    std::string fault;
    std::thread thread([&]() {
        const HRESULT entered = CoInitializeEx(nullptr, init);
        if (FAILED(entered)) {
            fault = "CoInitializeEx failed with " + Hex(entered);
            return;
        }
        {
            kit::ComPtr<IClassFactory> factory;
            HRESULT hr = context.getClassObject(plugin.id, IID_IClassFactory, factory.AsOut());
            kit::ComPtr<IUnknown> object;
            if (SUCCEEDED(hr) && factory) hr = factory->CreateInstance(nullptr, IID_IUnknown, object.AsOut());
            if (FAILED(hr) || !object) fault = "creating the object failed with " + Hex(hr);
            for (const IID &iid : plugin.interfaces) {
                kit::ComPtr<IUnknown> face;
                if (object && FAILED(object->QueryInterface(iid, face.AsOut())) && fault.empty())
                    fault = "the object does not answer an interface it lists";
            }
        }
        CoUninitialize();
    });
    thread.join();
    return fault;
}

std::string Differences(const std::set<std::string> &before, const std::set<std::string> &after, const char *what)
{
    std::string text;
    for (const std::string &entry : after)
        if (!before.count(entry)) text += (text.empty() ? std::string(what) + " " : ", ") + entry;
    return text;
}

// The checks of levels 3 to 6 as separate steps, which each round of level 10 shuffles.
std::vector<std::function<void(ResultSink &)>> RoundSteps(const ValidationContext &context)
{
    std::vector<std::function<void(ResultSink &)>> steps;
    steps.push_back([&context](ResultSink &results) { RunUnknownClassCheck(context, results); });
    for (const ValidatedPlugin &plugin : context.plugins) {
        if (!plugin.served) continue;
        const ValidatedPlugin *p = &plugin;
        steps.push_back([&context, p](ResultSink &results) { RunClassObjectCheck(context, *p, results); });
        steps.push_back([&context, p](ResultSink &results) { RunCreateChecks(context, *p, results); });
        steps.push_back([&context, p](ResultSink &results) { RunInterfaceChecks(context, *p, results); });
        steps.push_back([&context, p](ResultSink &results) { RunApartmentChecks(context, *p, results); });
    }
    return steps;
}

} // namespace

void RunApartmentChecks(const ValidationContext &context, const ValidatedPlugin &plugin, ResultSink &results)
{
    if (!plugin.entry || !plugin.entry->threadingModel) return; // class-entry has said why
    std::string fault;
    for (const Apartment &apartment : Apartments) {
        if (!Allows(apartment, *plugin.entry->threadingModel)) continue;
        results.Begin("apartments");
        const std::string found = UseInApartment(context, plugin, apartment.init);
        if (!found.empty() && fault.empty()) fault = "in " + std::string(apartment.name) + ": " + found;
    }
    results.Verdict("apartments", plugin.clsid, fault);
}

void RunInstallChecks(ValidationContext &context)
{
    ResultSink &results = *context.results;
    const auto pairs = [](const std::vector<ModulePlugin> &plugins) {
        std::set<std::string> texts;
        for (const ModulePlugin &plugin : plugins) texts.insert(plugin.plugin + " " + plugin.category);
        return texts;
    };
    if (context.level >= 8) {
        results.Begin("reinstall");
        // The module's second run sees the registry as its first one did: its own writes are
        // what the capture holds afterwards.
        context.registry->Clear();
        const std::set<std::string> before = context.server->CataloguePlugins();
        const InstallRun second = context.server->Install(context.path);
        std::string fault = Differences(pairs(context.installed.plugins), pairs(second.plugins), "the second DllInstall registered");
        if (fault.empty()) fault = Differences(before, context.server->CataloguePlugins(), "the second DllInstall added");
        if (fault.empty() && context.registry->Snapshot() != context.capturedAfterInstall)
            fault = "the second DllInstall wrote other registry entries than the first one";
        results.Verdict("reinstall", {}, fault);
    }
    if (context.level >= 9) {
        results.Begin("uninstall");
        // What the catalogue holds now, without what the module's installation added.
        std::set<std::string> expected = context.server->CataloguePlugins();
        for (const std::string &pair : pairs(context.installed.plugins)) expected.erase(pair);
        const HRESULT hr = context.install(FALSE, nullptr);
        const std::set<std::string> after = context.server->CataloguePlugins();
        std::string fault = FAILED(hr) ? "DllInstall(FALSE) failed with " + Hex(hr) : "";
        if (fault.empty()) fault = Differences(expected, after, "DllInstall(FALSE) leaves");
        if (fault.empty()) fault = Differences(after, expected, "DllInstall(FALSE) removes what it did not add:");
        if (fault.empty() && !context.registry->Snapshot().empty()) fault = "DllInstall(FALSE) leaves registry entries behind";
        results.Verdict("uninstall", {}, fault);
        // Installed again, as it was before the check.
        context.server->Install(context.path);
    }
}

void RunRepeatChecks(ValidationContext &context)
{
    ResultSink &results = *context.results;
    results.Begin("repeat");
    std::string fault;
    ResultSink rounds(
        [&](const ReportLine &line) {
            if (line.kind == 'R' && line.result.status == ValidationStatus::Failed && fault.empty())
                fault = line.result.check + ": " + line.result.reason;
        },
        0);
    auto steps = RoundSteps(context);
    std::mt19937 order(context.seed);
    ProcessUsage first;
    for (int round = 0; round < RepeatRounds && fault.empty(); ++round) {
        std::shuffle(steps.begin(), steps.end(), order);
        for (const auto &step : steps) step(rounds);
        if (!fault.empty()) fault = "round " + std::to_string(round + 1) + ": " + fault;
        // The first round loads what the module and the platform load once.
        if (round == 0) first = CurrentProcessUsage();
    }
    if (fault.empty()) {
        const ProcessUsage last = CurrentProcessUsage();
        if (last.handles - first.handles > RepeatHandleGrowth)
            fault = "the process's handles grew by " + std::to_string(last.handles - first.handles) + " over the rounds";
        else if (last.memoryBytes - first.memoryBytes > RepeatMemoryGrowth)
            fault = "the process's memory grew by " + std::to_string((last.memoryBytes - first.memoryBytes) >> 10) +
                    " KiB over the rounds";
    }
    results.Verdict("repeat", {}, fault);
}

} // namespace zrpb
