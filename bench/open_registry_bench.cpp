// OpenRegistry for reading on a catalogue of N plugins: served from the cache, forced to
// reload a file whose bytes are those of the cache (read and compared, not parsed), and
// forced to reload a file that changed (read and parsed). Each access makes the caller's
// private copy of the document, so even the cached one grows with N.
#include "bench_catalogue.h"
#include "bench_check.h"
#include "bench_sizes.h"
#include "store/registry_store.h"

namespace zrpbbench {
namespace {

void Access(const kit::WString &path, bool forceReload)
{
    CXmlRegistry root = OpenRegistry(path, forceReload);
    Require(root.IsValid(), "OpenRegistry");
    benchmark::DoNotOptimize(root.Element());
}

void BM_OpenRegistryCached(benchmark::State &state)
{
    ScratchCatalogue catalogue("open-cached", static_cast<size_t>(state.range(0)));
    const kit::WString path = catalogue.WidePath();
    Access(path, false);
    for (auto _ : state) Access(path, false);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OpenRegistryCached)->Apply(CatalogueSizes)->Complexity();

void BM_OpenRegistryReloadUnchanged(benchmark::State &state)
{
    ScratchCatalogue catalogue("open-unchanged", static_cast<size_t>(state.range(0)));
    const kit::WString path = catalogue.WidePath();
    Access(path, false);
    for (auto _ : state) Access(path, true);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OpenRegistryReloadUnchanged)->Apply(CatalogueSizes)->Complexity();

// Two files of the same length that differ in one letter, written in turn (not timed).
void BM_OpenRegistryReloadChanged(benchmark::State &state)
{
    ScratchCatalogue catalogue("open-changed", static_cast<size_t>(state.range(0)));
    const kit::WString path = catalogue.WidePath();
    std::string changed = catalogue.Bytes();
    const size_t company = changed.find("Bench Company 0");
    if (company == std::string::npos) Fail("finding a company to change");
    changed[company] = 'b';
    const std::string *versions[] = {&changed, &catalogue.Bytes()};
    Access(path, false);
    unsigned round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(catalogue.Path(), *versions[round++ % 2]);
        state.ResumeTiming();
        Access(path, true);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OpenRegistryReloadChanged)->Apply(CatalogueSizes)->Complexity();

} // namespace
} // namespace zrpbbench
