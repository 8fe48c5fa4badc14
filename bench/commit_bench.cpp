// Committing one description into a catalogue of N plugins: the whole writer path, that is
// the writer lock, the fresh read of the file, the private copy, the write to a temporary
// file with its flush, the rename and the publication of the written document as the cache.
#include "bench_catalogue.h"
#include "bench_check.h"
#include "bench_sizes.h"
#include "kit/bstr.h"

namespace zrpbbench {
namespace {

kit::BString Version(unsigned n)
{
    const std::string text = "2." + std::to_string(n);
    return kit::BString(kit::WString(text.begin(), text.end()));
}

// One more plugin than the catalogue holds, so the commits replace that one description.
kit::ComPtr<IZRPBPluginRegistration> OpenExtraPlugin(IZRPBRegistration *service, size_t plugins)
{
    kit::ComPtr<IZRPBPluginRegistration> registration;
    Require(service->CreatePluginRegistration(BenchPlugin(static_cast<unsigned>(plugins)), BenchCategory,
                                              &registration),
            "opening the committed description");
    return registration;
}

// The file is as this process last wrote it: the fresh read finds the cached bytes and
// skips the parse.
void BM_CommitDescription(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    ScratchCatalogue catalogue("commit", plugins);
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    const kit::ComPtr<IZRPBPluginRegistration> registration = OpenExtraPlugin(service.Get(), plugins);
    unsigned round = 0;
    for (auto _ : state) {
        // A new version each time, so that every commit changes the file.
        Require(registration->SetVersion(Version(round++).Get()), "SetVersion");
        Require(registration->Commit(), "Commit");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CommitDescription)->Apply(CatalogueSizes)->Complexity();

// Another process has changed the file since this one last saw it, so the writer parses it.
// Rewriting the file is not timed.
void BM_CommitAfterForeignChange(benchmark::State &state)
{
    const size_t plugins = static_cast<size_t>(state.range(0));
    ScratchCatalogue catalogue("commit-foreign", plugins);
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    const kit::ComPtr<IZRPBPluginRegistration> registration = OpenExtraPlugin(service.Get(), plugins);
    unsigned round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(catalogue.Path(), catalogue.Bytes());
        state.ResumeTiming();
        Require(registration->SetVersion(Version(round++).Get()), "SetVersion");
        Require(registration->Commit(), "Commit");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CommitAfterForeignChange)->Apply(CatalogueSizes)->Complexity();

} // namespace
} // namespace zrpbbench
