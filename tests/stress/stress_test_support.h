// The stress driver's frame: a fresh folder per test, the worker program, and the sizes of
// a run, which scripts/stress.sh raises through the environment.
#pragma once

#include "stress_scenarios.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace stress {

namespace fs = std::filesystem;

// A number from the environment, or fallback when it is unset or not a number.
unsigned long EnvironmentNumber(const char *name, unsigned long fallback);

class StressTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const fs::path &Folder() const { return m_folder; }
    std::string Catalogue() const { return (m_folder / "ZRPluginBase.cfg").string(); }
    static std::string Worker();
    // Files the writes left behind: everything in the folder but the catalogue and its lock.
    std::vector<std::string> LeftoverFiles() const;

private:
    fs::path m_folder;
};

} // namespace stress
