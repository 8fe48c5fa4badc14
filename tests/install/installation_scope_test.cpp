// Overlapping installations (on different service objects, so not serialised by an object
// lock) share the process-wide installation and error mode: they hold until the last one ends, and
// then the mode from before the first one comes back.
#include "install/installation_scope.h"
#include "store/installation_view.h"

#include <gtest/gtest.h>

#include <optional>

namespace install_test {
namespace {

struct ProcessState {
    LONG flag;
    UINT errorMode;
};

ProcessState Now() { return {RunningInstallation() != nullptr ? 1 : 0, GetErrorMode()}; }

void ExpectState(const ProcessState &expected, const char *when)
{
    SCOPED_TRACE(when);
    const ProcessState now = Now();
    EXPECT_EQ(now.flag, expected.flag);
    EXPECT_EQ(now.errorMode, expected.errorMode);
}

TEST(InstallationScopeTest, OverlappingInstallationsKeepTheSettingsUntilTheLastEnds)
{
    const UINT before = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    const ProcessState outside{0, SEM_NOOPENFILEERRORBOX};
    const ProcessState inside{1, install::InstallationErrorMode};

    std::optional<install::InstallationScope> first, second;
    first.emplace();
    ExpectState(inside, "first running");
    second.emplace();
    ExpectState(inside, "both running");
    // The first ends while the second still loads modules.
    first.reset();
    ExpectState(inside, "second still running");
    second.reset();
    ExpectState(outside, "both ended");

    // And nested, as the plain case of one installation after another.
    first.emplace();
    first.reset();
    ExpectState(outside, "after a single one");
    SetErrorMode(before);
}

} // namespace
} // namespace install_test
