#include "bench_check.h"

#include <cstdio>
#include <cstdlib>

namespace zrpbbench {

void Fail(const std::string &what)
{
    std::fprintf(stderr, "zrpb_bench: %s failed\n", what.c_str());
    std::exit(1);
}

void Require(HRESULT hr, const char *what)
{
    if (FAILED(hr)) {
        std::fprintf(stderr, "zrpb_bench: %s failed with 0x%08X\n", what, static_cast<unsigned>(hr));
        std::exit(1);
    }
}

} // namespace zrpbbench
