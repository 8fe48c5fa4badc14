#include "memory_probe.h"

#include "bench_catalogue.h"
#include "bench_check.h"
#include "goal_catalogue.h"
#include "store/registry_location.h"
#include "store/registry_store.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace zrpbbench {
namespace {

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Report(const char *probe, const std::filesystem::path &path, size_t items)
{
    std::printf("{\"probe\": \"%s\", \"file_bytes\": %llu, \"items\": %zu, \"peak_rss_kib\": %ld}\n", probe,
                static_cast<unsigned long long>(std::filesystem::file_size(path)), items, PeakResidentKiB());
}

size_t EnumerateAll(const std::filesystem::path &path)
{
    SetRegistryPathForTesting(WidePath(path));
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    return EnumerateAndRead(service.Get());
}

} // namespace
} // namespace zrpbbench

int RunProbe(int argc, char **argv)
{
    using namespace zrpbbench;
    if (argc < 3) return -1;
    const std::string probe = argv[1];
    const std::filesystem::path path = argv[2];
    if (probe == "--write-goal-catalogue" && argc >= 4) {
        const size_t categories = argc >= 5 ? std::stoul(argv[4]) : 1;
        WriteGoalCatalogue(path, std::stoul(argv[3]), categories);
        Report("written", path, 0);
        return 0;
    }
    if (probe == "--peak-after-enumeration") {
        const size_t items = EnumerateAll(path);
        Report("enumeration", path, items);
        return 0;
    }
    if (probe == "--peak-after-tinyxml") {
        TiXmlDocument document;
        if (!document.LoadFile(path.string().c_str())) Fail("TinyXML could not load " + path.string());
        Report("tinyxml", path, 0);
        return 0;
    }
    return -1;
}
