// The installation of single modules behind IZRPBModuleInstallation. Like the bulk installation
// (installation_runner.h) it is built on top of this subsystem, so the module hands it over at
// start-up and the service reaches it only through this table.
#pragma once

#include "kit/platform.h"

#include <memory>
#include <string>
#include <string_view>

// One caller's installation between BeginInstallation and EndInstallation: while it lives the
// process's commits and removals are collected; destroying it unfinished finishes it.
class IModuleInstallationSession {
public:
    virtual ~IModuleInstallationSession() = default;
    // The arguments and results of IZRPBModuleInstallation::InstallModule.
    virtual HRESULT InstallModule(BSTR path, LONG flags, LONG &outcome, LONG &code, bool &written) noexcept = 0;
    // The arguments and results of IZRPBModuleHandOver::RunModule, changes as bytes. From the
    // first call on the session writes nothing.
    virtual HRESULT RunModule(BSTR path, LONG flags, LONG &outcome, LONG &code, std::string &changes) noexcept = 0;
    // IZRPBModuleHandOver::ApplyModuleChanges; E_UNEXPECTED on a session that runs modules for
    // another process, E_INVALIDARG for bytes RunModule did not make.
    virtual HRESULT ApplyChanges(std::string_view changes, LONG flags) noexcept = 0;
    // IZRPBModuleInstallation::RecordModuleOutcome within the installation: the record is
    // taken with the others, after those taken before it.
    virtual HRESULT RecordOutcome(BSTR path, LONG outcome, LONG code, BSTR reason) noexcept = 0;
    // Writes what is collected; the result is that of the writes.
    virtual HRESULT Finish() noexcept = 0;
};

struct ModuleInstallationRunner {
    // Null when the installation cannot begin (out of memory).
    std::unique_ptr<IModuleInstallationSession> (*begin)() noexcept;
    // reason: null or the text the record keeps.
    HRESULT (*recordOutcome)(BSTR path, LONG outcome, LONG code, BSTR reason) noexcept;
    HRESULT (*forget)(BSTR path) noexcept;
    // IZRPBModuleInstallation2::ForgetModulePlugin, the GUIDs as the records print them.
    HRESULT (*forgetPlugin)(const std::string &plugin, const std::string &category) noexcept;
};

// Until one is set the service's IZRPBModuleInstallation answers E_NOTIMPL. Null takes it away
// again. The table lives as long as the module.
void SetModuleInstallationRunner(const ModuleInstallationRunner *runner) noexcept;
const ModuleInstallationRunner *GetModuleInstallationRunner() noexcept;
