// The goals of the catalogue's reads and commits, each measured beside TinyXML's own parse and
// save of the same file in the same run, since absolute times drift from run to run on
// shared machines (scripts/bench_report.py divides them):
//   BM_TinyXmlParse     TiXmlDocument::LoadFile of the catalogue          (T_parse)
//   BM_TinyXmlSave      TiXmlDocument::SaveFile with fflush and fsync     (T_save)
//   BM_WarmEnumeration  EnumeratePlugins on the cached catalogue, then each item's four texts
//                       and sort order, then releasing everything
//   BM_FirstEnumeration the same with nothing cached, as the first one in a fresh process
//                       (the module loaded, the file not yet read)
//   BM_CommitFourTexts  CreatePluginRegistration, four texts, Commit
#include "bench_catalogue.h"
#include "bench_check.h"
#include "goal_catalogue.h"
#include "kit/bstr.h"
#include "store/registry_location.h"
#include "store/registry_store.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <unistd.h>

namespace zrpbbench {
namespace {

void GoalSizes(benchmark::internal::Benchmark *bench)
{
    bench->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

void Sized(benchmark::State &state, size_t plugins)
{
    state.counters["plugins"] = static_cast<double>(plugins);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(GoalFile(plugins)));
}

void BM_TinyXmlParse(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    const std::string path = GoalFile(plugins).string();
    for (auto _ : state) {
        TiXmlDocument document;
        if (!document.LoadFile(path.c_str())) Fail("TinyXML could not load " + path);
        benchmark::DoNotOptimize(document.RootElement());
    }
    Sized(state, plugins);
}
BENCHMARK(BM_TinyXmlParse)->Apply(GoalSizes);

void BM_TinyXmlSave(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    TiXmlDocument document;
    if (!document.LoadFile(GoalFile(plugins).string().c_str())) Fail("TinyXML could not load the catalogue");
    const std::string saved = (GoalFile(plugins).parent_path() / "tinyxml-saved.cfg").string();
    for (auto _ : state) {
        FILE *file = std::fopen(saved.c_str(), "w");
        if (!file) Fail("opening " + saved);
        const bool written = document.SaveFile(file);
        const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
        std::fclose(file);
        if (!written || !flushed) Fail("saving " + saved);
    }
    Sized(state, plugins);
}
BENCHMARK(BM_TinyXmlSave)->Apply(GoalSizes);

void BM_WarmEnumeration(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    UseGoalFile(plugins);
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    if (EnumerateAndRead(service.Get()) != plugins) Fail("the warm-up enumeration");
    for (auto _ : state)
        if (EnumerateAndRead(service.Get()) != plugins) Fail("an enumeration");
    Sized(state, plugins);
}
BENCHMARK(BM_WarmEnumeration)->Apply(GoalSizes);

void BM_FirstEnumeration(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    UseGoalFile(plugins);
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    for (auto _ : state) {
        state.PauseTiming();
        ReleaseRegistryCache();
        state.ResumeTiming();
        if (EnumerateAndRead(service.Get()) != plugins) Fail("an enumeration");
    }
    Sized(state, plugins);
}
BENCHMARK(BM_FirstEnumeration)->Apply(GoalSizes);

void BM_CommitFourTexts(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    // A copy of its own, which the commits change, so that later benchmarks read the file as
    // it was made.
    const std::filesystem::path copy = GoalFile(plugins).parent_path() / "commits.cfg";
    std::filesystem::copy_file(GoalFile(plugins), copy, std::filesystem::copy_options::overwrite_existing);
    SetRegistryPathForTesting(WidePath(copy));
    ReleaseRegistryCache();
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    unsigned round = 0;
    const GUID extra = BenchPlugin(static_cast<unsigned>(plugins));
    for (auto _ : state) {
        kit::ComPtr<IZRPBPluginRegistration> registration;
        Require(service->CreatePluginRegistration(extra, BenchCategory, &registration), "CreatePluginRegistration");
        // A new version each time, so that every commit changes the file.
        const std::string version = "2." + std::to_string(round++);
        const kit::BString texts[] = {kit::BString(OLESTR("Commit Company")), kit::BString(OLESTR("Commit Product")),
                                      kit::BString(OLESTR("(c) 2026 Commit")),
                                      kit::BString(kit::WString(version.begin(), version.end()))};
        Require(registration->SetCompany(texts[0].Get()), "SetCompany");
        Require(registration->SetProduct(texts[1].Get()), "SetProduct");
        Require(registration->SetCopyright(texts[2].Get()), "SetCopyright");
        Require(registration->SetVersion(texts[3].Get()), "SetVersion");
        Require(registration->Commit(), "Commit");
    }
    Sized(state, plugins);
    SetRegistryPathForTesting(kit::WString());
    ReleaseRegistryCache();
}
BENCHMARK(BM_CommitFourTexts)->Apply(GoalSizes);

} // namespace
} // namespace zrpbbench
