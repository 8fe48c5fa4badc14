// The benchmarks run in the multithreaded apartment, as the service's clients do, and leave
// no scratch catalogue behind.
#include "bench_catalogue.h"

#include "kit/handles.h"
#include "memory_probe.h"

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    {
        const kit::Apartment apartment = kit::EnterApartment(COINIT_MULTITHREADED);
        const int probed = RunProbe(argc, argv);
        if (probed >= 0) return probed;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const kit::Apartment apartment = kit::EnterApartment(COINIT_MULTITHREADED);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zrpbbench::RemoveScratchFolders();
    return 0;
}
