// CreatePluginRegistration of a plugin that is stored in a catalogue of N plugins: opening
// the catalogue for reading (from the cache), finding the plugin's key and loading its
// description into a new object.
#include "bench_catalogue.h"
#include "bench_check.h"
#include "bench_sizes.h"

namespace zrpbbench {
namespace {

void BM_LoadStoredPlugin(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    ScratchCatalogue catalogue("load", plugins);
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    const GUID plugin = BenchPlugin(static_cast<unsigned>(plugins / 2));
    for (auto _ : state) {
        kit::ComPtr<IZRPBPluginRegistration> registration;
        Require(service->CreatePluginRegistration(plugin, BenchCategory, &registration), "CreatePluginRegistration");
        benchmark::DoNotOptimize(registration.Get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadStoredPlugin)->Apply(CatalogueSizes)->Complexity();

} // namespace
} // namespace zrpbbench
