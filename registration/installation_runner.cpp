#include "registration/installation_runner.h"

#include <atomic>

namespace {

std::atomic<PluginInstallationRunner> g_runner{nullptr};

} // namespace

void SetPluginInstallationRunner(PluginInstallationRunner runner) noexcept
{
    g_runner.store(runner, std::memory_order_release);
}

PluginInstallationRunner GetPluginInstallationRunner() noexcept { return g_runner.load(std::memory_order_acquire); }
