// A bulk installation of N copies of the lean plugin module (tests/install/modules/lean.cpp:
// four texts, two visible names, two descriptions, a sort order and two interfaces each) into
// a fresh catalogue, through IZRPBInstallationHelperEx as a host calls it. Beside the time:
// the number of file writes the installation made, and TinyXML's own parse (LoadFile) and
// save (SaveFile, flushed to the disk) of the file it produced, timed in the same run.
#include "bench_catalogue.h"
#include "bench_check.h"

#include "install/plugin_installation.h"
#include "kit/bstr.h"
#include "kit/class_factory.h"
#include "kit/com_object.h"
#include "registration/installation_runner.h"
#include "registration/registration_service.h"
#include "store/catalogue_file.h"
#include "store/registry_store.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace zrpbbench {
namespace {

namespace fs = std::filesystem;

const GUID LeanCategory = {0x5E1A7C30, 0x81D4, 0x4B6E, {0xA2, 0x3F, 0x70, 0x19, 0xC4, 0x5D, 0x8E, 0x21}};

// The modules reach the service through CoCreateInstance, as in a host that registered it.
void ServeInProcess()
{
    static const bool registered = [] {
        SetPluginInstallationRunner(install::RunPluginInstallation);
        CComObject<CComClassFactory> *factory = nullptr;
        Require(kit::CreateObject(reinterpret_cast<void *>(&CZRPBRegistration::CreatorClass::CreateInstance),
                                  &factory),
                "creating the class object");
        const kit::ComPtr<IClassFactory> held(factory);
        DWORD cookie = 0;
        Require(CoRegisterClassObject(CLSID_ZRPBRegistration, held.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                      &cookie),
                "registering the class object");
        return true;
    }();
    (void)registered;
}

// N copies of the lean module in a folder of their own, made once per size.
fs::path LeanFolder(size_t modules)
{
    const fs::path folder = fs::temp_directory_path() / ("zrpb-bench-lean-" + std::to_string(GetCurrentProcessId()) +
                                                         "-" + std::to_string(modules));
    if (fs::exists(folder)) return folder;
    fs::create_directories(folder);
    for (size_t n = 0; n < modules; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "lean-%05zu.so", n);
        fs::copy_file(LEAN_MODULE_PATH, folder / name);
    }
    return folder;
}

double Seconds(std::chrono::steady_clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// TinyXML's parse and save of the same file, the units the goals are set in.
void TimeTinyXml(const fs::path &catalogue, double &parse, double &save)
{
    const auto started = std::chrono::steady_clock::now();
    TiXmlDocument document;
    if (!document.LoadFile(catalogue.string().c_str())) Fail("TinyXML could not parse " + catalogue.string());
    const auto parsed = std::chrono::steady_clock::now();
    const fs::path copy = catalogue.string() + ".tinyxml";
    FILE *file = std::fopen(copy.string().c_str(), "wb");
    if (!file || !document.SaveFile(file) || std::fflush(file) != 0 || fsync(fileno(file)) != 0)
        Fail("TinyXML could not save " + copy.string());
    std::fclose(file);
    const auto saved = std::chrono::steady_clock::now();
    parse += Seconds(parsed - started);
    save += Seconds(saved - parsed);
}

void BM_InstallLeanModules(benchmark::State &state)
{
    const size_t modules = static_cast<size_t>(state.range(0));
    ServeInProcess();
    const kit::BString folder(WidePath(LeanFolder(modules)));
    const kit::BString extension(OLESTR(".so"));
    ScratchCatalogue catalogue("install", 0);
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    kit::ComPtr<IZRPBInstallationHelperEx> helper;
    Require(service.QueryInterface(IID_IZRPBInstallationHelperEx, helper), "QueryInterface");

    unsigned long writes = 0;
    double install = 0, parse = 0, save = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove(catalogue.Path(), ignored);
        ReleaseRegistryCache();
        const unsigned long writesBefore = CatalogueReplacementsForTesting();
        const auto started = std::chrono::steady_clock::now();
        state.ResumeTiming();

        Require(helper->InstallPluginsEx(folder.Get(), extension.Get(), VARIANT_FALSE, 0), "InstallPluginsEx");

        state.PauseTiming();
        install += Seconds(std::chrono::steady_clock::now() - started);
        writes += CatalogueReplacementsForTesting() - writesBefore;
        TimeTinyXml(catalogue.Path(), parse, save);
        state.ResumeTiming();
    }
    // The catalogue must hold every module's plugin, or the time means nothing.
    kit::ComPtr<IZRPBPluginInfoEnumerator> plugins;
    Require(service->EnumeratePlugins(LeanCategory, &plugins), "EnumeratePlugins");
    size_t count = 0;
    VARIANT_BOOL more = VARIANT_FALSE;
    while (SUCCEEDED(plugins->MoveNext(&more)) && more) ++count;
    if (count != modules) Fail("the installation left " + std::to_string(count) + " plugins");

    const double runs = static_cast<double>(state.iterations());
    state.counters["writes"] = static_cast<double>(writes) / runs;
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(catalogue.Path()));
    state.counters["T_parse_ms"] = 1000 * parse / runs;
    state.counters["T_save_ms"] = 1000 * save / runs;
    state.counters["per_T_parse"] = install / parse;
    state.counters["per_T_save"] = install / save;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InstallLeanModules)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace zrpbbench
