// The goal of the query by interface, beside TinyXML's parse of the same file (BM_TinyXmlParse
// of read_goals_bench.cpp, T_parse):
//   BM_QueryByInterface       FindImplementing over every category of the cached, decoded
//                             catalogue: the index lookup and the one plugin that implements
//                             the interface, walked and released
//   BM_FirstQueryByInterface  the same with the version's index not made yet (the categories
//                             decoded already)
//   BM_QueryAfterChange       the first query a host makes after it learned of a change: the
//                             file is read again (parse and decode, as a first enumeration),
//                             then the index made and looked up
#include "bench_check.h"
#include "goal_catalogue.h"

#include "bench_catalogue.h"
#include "registration/catalogue_service.h"
#include "store/registry_store.h"

#include <benchmark/benchmark.h>

namespace zrpbbench {
namespace {

kit::ComPtr<IZRPBCatalogue> NewCatalogue()
{
    CComObject<CZRPBCatalogue> *catalogue = nullptr;
    Require(CComObject<CZRPBCatalogue>::CreateInstance(&catalogue), "creating the catalogue object");
    return kit::ComPtr<IZRPBCatalogue>(catalogue);
}

size_t Query(IZRPBCatalogue *catalogue, REFIID iid)
{
    kit::ComPtr<IZRPBPluginInfoEnumerator> plugins;
    Require(catalogue->FindImplementing(iid, GUID_NULL, &plugins), "FindImplementing");
    size_t found = 0;
    VARIANT_BOOL more = VARIANT_FALSE;
    while (SUCCEEDED(plugins->MoveNext(&more)) && more) {
        kit::ComPtr<IZRPBPluginInfo> item;
        Require(plugins->GetCurrent(&item), "GetCurrent");
        ++found;
    }
    return found;
}

void QuerySizes(benchmark::internal::Benchmark *bench)
{
    bench->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
}

void BM_QueryByInterface(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    UseGoalFile(plugins);
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    const kit::ComPtr<IZRPBCatalogue> catalogue = NewCatalogue();
    // The first interface of plugin 42, which it alone implements.
    const GUID iid = BenchPlugin(0x100000 + 42);
    if (EnumerateAndRead(service.Get()) != plugins || Query(catalogue.Get(), iid) != 1) Fail("the warm-up");
    for (auto _ : state)
        if (Query(catalogue.Get(), iid) != 1) Fail("a query");
    state.counters["plugins"] = static_cast<double>(plugins);
}
BENCHMARK(BM_QueryByInterface)->Apply(QuerySizes);

void BM_FirstQueryByInterface(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    const kit::ComPtr<IZRPBCatalogue> catalogue = NewCatalogue();
    const GUID iid = BenchPlugin(0x100000 + 42);
    for (auto _ : state) {
        state.PauseTiming();
        UseGoalFile(plugins);
        if (EnumerateAndRead(service.Get()) != plugins) Fail("decoding");
        state.ResumeTiming();
        if (Query(catalogue.Get(), iid) != 1) Fail("a query");
    }
    state.counters["plugins"] = static_cast<double>(plugins);
}
BENCHMARK(BM_FirstQueryByInterface)->Apply(QuerySizes);

void BM_QueryAfterChange(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    const kit::ComPtr<IZRPBCatalogue> catalogue = NewCatalogue();
    const GUID iid = BenchPlugin(0x100000 + 42);
    for (auto _ : state) {
        state.PauseTiming();
        // What the watcher does on a change: the cached version is no longer the file's.
        UseGoalFile(plugins);
        state.ResumeTiming();
        if (Query(catalogue.Get(), iid) != 1) Fail("a query");
    }
    state.counters["plugins"] = static_cast<double>(plugins);
}
BENCHMARK(BM_QueryAfterChange)->Apply(QuerySizes);

} // namespace
} // namespace zrpbbench
