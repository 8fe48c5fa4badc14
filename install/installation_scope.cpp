#include "install/installation_scope.h"

#include "store/installation_flag.h"

#include <mutex>

namespace install {

namespace {

struct RunningInstallations {
    std::mutex lock;
    unsigned count = 0;
    UINT errorModeBefore = 0;
};

RunningInstallations &Running() noexcept
{
    static RunningInstallations running;
    return running;
}

} // namespace

InstallationScope::InstallationScope() noexcept
{
    RunningInstallations &running = Running();
    const std::lock_guard<std::mutex> guard(running.lock);
    if (running.count++ != 0) return;
    g_installationInProgress.store(1);
    running.errorModeBefore = SetErrorMode(InstallationErrorMode);
}

InstallationScope::~InstallationScope()
{
    RunningInstallations &running = Running();
    const std::lock_guard<std::mutex> guard(running.lock);
    if (--running.count != 0) return;
    SetErrorMode(running.errorModeBefore);
    g_installationInProgress.store(0);
}

} // namespace install
