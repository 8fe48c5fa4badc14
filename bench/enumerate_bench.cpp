// Listing a category of N plugins and walking the enumerator to its end. Every plugin has a
// sort order and each one registered later sorts before the earlier ones, so the sorted
// insertion cannot simply append. The fitted complexity should be N log N at worst; a
// quadratic fit means a linear lookup per plugin has crept back in.
#include "bench_catalogue.h"
#include "bench_check.h"
#include "bench_sizes.h"

namespace zrpbbench {
namespace {

void BM_EnumerateCategory(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    ScratchCatalogue catalogue("enumerate", plugins);
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    for (auto _ : state) {
        const size_t walked = WalkBenchCategory(service.Get(), [](IZRPBPluginInfo *item) { benchmark::DoNotOptimize(item); });
        if (walked != plugins) Fail("walking the enumerator of " + std::to_string(plugins) + " plugins");
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EnumerateCategory)->Apply(CatalogueSizes)->Complexity();

} // namespace
} // namespace zrpbbench
