// location_probe FOLDER EXT [REPETITIONS]: the modules zrpb install would find in FOLDER, then
// the location check of all of them as one installation runs it (a fresh check that learns
// each folder once), timed REPETITIONS times (default 5). Prints the median and the range in
// seconds, and how many modules the check refused, as one line of JSON.
#include "tools/zrpb/location_check.h"
#include "tools/zrpb/module_search.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/text_conversion.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: location_probe FOLDER EXT [REPETITIONS]\n");
        return 2;
    }
    const kit::WString folder = zrpb::AbsolutePath(argv[1]);
    const std::vector<kit::WString> modules =
        zrpb::FindModules(folder, zrpb::SearchPattern(kit::FromUtf8(argv[2])), false);
    const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    std::vector<double> seconds;
    size_t refused = 0;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const zrpb::CheckedModules checked = zrpb::CheckModuleLocations(modules, folder, true);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        refused = checked.untrusted.size();
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("{\"modules\": %zu, \"refused\": %zu, \"median\": %.6f, \"min\": %.6f, \"max\": %.6f}\n", modules.size(),
                refused, seconds[seconds.size() / 2], seconds.front(), seconds.back());
    return 0;
}
