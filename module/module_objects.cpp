// The module's process-wide objects. The module object comes first; the start-up object
// after it hands the service its bulk installation. The store tears its own cache down at
// unload, without writing it, after its lock: nothing here may touch the store then.
#include "errors/error_description.h"
#include "install/module_installation.h"
#include "install/plugin_installation.h"
#include "module/plugin_base_module.h"
#include "registration/installation_runner.h"
#include "registration/module_installation_runner.h"

CZRPluginBaseModule theModule;

namespace {

class ModuleStartup {
public:
    ModuleStartup() noexcept
    {
        SetPluginInstallationRunner(&install::RunPluginInstallation);
        SetModuleInstallationRunner(&install::TheModuleInstallationRunner());
    }
    ModuleStartup(const ModuleStartup &) = delete;
    ModuleStartup &operator=(const ModuleStartup &) = delete;
    ~ModuleStartup()
    {
        SetModuleInstallationRunner(nullptr);
        SetPluginInstallationRunner(nullptr);
    }
};

ModuleStartup g_startup;

// The default error descriptions live in a static library; naming them here keeps them in
// the module, built at load like the rest.
[[maybe_unused]] const IComErrorDescription &g_errorDescriptions = DefaultComErrorDescriptions();

} // namespace
