// CZRPluginBaseModule: the module object of ZRPluginBase. It names the type library and the
// AppID, holds the class table (the service and the catalogue), and carries out
// self-registration.
#pragma once

#include "kit/dll_module.h"

#include <ZRPluginBase.h>

class CZRPluginBaseModule : public CAtlDllModuleT<CZRPluginBaseModule> {
public:
    // The registry scripts, as REGISTRY resources (posix: compiled in).
    static constexpr UINT kAppIdScript = 101;
    static constexpr UINT kClassScript = 102;
    // The ProgIDs, in a script of their own so that 101 and 102 stay as they are: run after the
    // class table's scripts and removed before them.
    static constexpr UINT kProgIdScript = 103;
    // The catalogue class: its class key and ProgIDs together, run with the class table.
    static constexpr UINT kCatalogueScript = 104;

    static const GUID &GetLibId() noexcept { return LIBID_ZRPluginBaseLib; }
    static std::span<kit::ClassTableEntry> GetObjectMap() noexcept;

    // "APPID": the module's AppID text, for every script.
    HRESULT AddCommonRGSReplacements(CRegObject &registrar) override;

    // Runs one of the module's registry scripts; the class table's are run through it.
    HRESULT UpdateRegistryFromScript(UINT scriptId, bool registering) noexcept;

    // The module's own entries (kit/module_entry_points.h): the AppID, the class table, the
    // ProgIDs; removed the other way round.
    HRESULT RegisterEntries(bool registering) noexcept;
};

extern CZRPluginBaseModule theModule;
