// The catalogue a validation worker installs into: a copy of the registered server, loaded
// from a scratch folder whose catalogue file is a copy of the machine's, and registered as the
// process's class object of ZRPBRegistration. Every activation of the service in the worker,
// the DllInstall of the module under validation included, reaches this copy, so that what
// the module registers is collected as an installation collects it while the machine's
// catalogue and module records stay as they were.
#pragma once

#include "store/module_records.h"

#include "kit/com_ptr.h"
#include "kit/handles.h"

#include <ZRPluginBase.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zrpb {

struct InstallRun {
    LONG outcome = ZRPBModuleNotLoadable;
    LONG code = 0;
    std::vector<ModulePlugin> plugins; // what the run collected
};

class ValidationServer {
public:
    // server: the copy of the server module in the scratch folder.
    explicit ValidationServer(const kit::WString &server);
    ValidationServer(const ValidationServer &) = delete;
    ValidationServer &operator=(const ValidationServer &) = delete;
    ~ValidationServer();

    // One installation of many modules, written to the scratch catalogue together at End: the
    // collected plugins of each are then in its record.
    void Begin();
    InstallRun InstallModule(const kit::WString &module);
    void End();
    std::vector<ModulePlugin> PluginsOf(const kit::WString &module) const;
    // One installation of one module, written at once.
    InstallRun Install(const kit::WString &module);
    // Every (plugin, category) of the scratch catalogue, as "PLUGIN CATEGORY" lines.
    std::set<std::string> CataloguePlugins();
    // The interfaces the description of plugin lists.
    std::vector<std::string> InterfacesOf(const std::string &plugin, const std::string &category);

private:
    kit::ModuleHandle m_module;
    kit::ComPtr<IZRPBRegistration> m_service;
    kit::ComPtr<IZRPBModuleInstallation> m_installation;
    DWORD m_cookie = 0;
    kit::WString m_catalogue;
    // The records as the last End left them, read once for all the modules of the installation.
    mutable std::optional<ModuleRecords> m_records;
};

} // namespace zrpb
