// The benchmarks run in the multithreaded apartment, as the service's clients do, and leave
// no scratch catalogue behind.
#include "bench_catalogue.h"

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zrpbbench::RemoveScratchFolders();
    if (SUCCEEDED(entered)) CoUninitialize();
    return 0;
}
