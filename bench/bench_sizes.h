// The catalogue sizes every benchmark runs over: plugins in one category.
#pragma once

#include <benchmark/benchmark.h>

namespace zrpbbench {

inline void CatalogueSizes(benchmark::internal::Benchmark *bench)
{
    bench->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
}

} // namespace zrpbbench
