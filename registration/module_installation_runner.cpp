#include "registration/module_installation_runner.h"

#include <atomic>

namespace {

std::atomic<const ModuleInstallationRunner *> g_runner{nullptr};

} // namespace

void SetModuleInstallationRunner(const ModuleInstallationRunner *runner) noexcept
{
    g_runner.store(runner, std::memory_order_release);
}

const ModuleInstallationRunner *GetModuleInstallationRunner() noexcept { return g_runner.load(std::memory_order_acquire); }
