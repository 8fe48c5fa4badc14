#include "stress_test_support.h"

#include <cstdlib>
#include <random>

namespace stress {

unsigned long EnvironmentNumber(const char *name, unsigned long fallback)
{
    const char *text = std::getenv(name);
    if (!text || !*text) return fallback;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return *end == 0 ? value : fallback;
}

void StressTest::SetUp()
{
    std::random_device random;
    m_folder = fs::temp_directory_path() / ("zrpb-stress-" + std::to_string(random()));
    fs::create_directories(m_folder);
}

void StressTest::TearDown()
{
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(m_folder, ignored);
}

std::string StressTest::Worker() { return STRESS_WORKER; }

std::vector<std::string> StressTest::LeftoverFiles() const
{
    std::vector<std::string> files;
    for (const fs::directory_entry &entry : fs::directory_iterator(m_folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "ZRPluginBase.cfg" && name != "ZRPluginBase.cfg.lock") files.push_back(name);
    }
    return files;
}

} // namespace stress
