// CZRCollectionsModule: the module object of ZRCollections. Its class table holds the two
// creatable classes; the exported entry points (exports.cpp) come here through the kit's one
// order for a module with a proxy/stub part (kit/module_entry_points.h).
#pragma once

#include "kit/dll_module.h"

#include <ZRCollections.h>

namespace collections {

class CZRCollectionsModule : public CAtlDllModuleT<CZRCollectionsModule> {
public:
    static const GUID &GetLibId() noexcept { return LIBID_ZRCollectionsLib; }
    static std::span<kit::ClassTableEntry> GetObjectMap() noexcept;

    // The scripts need only "Module" and "Module_Raw", which every run adds itself.
    HRESULT AddCommonRGSReplacements(CRegObject &) override { return S_OK; }

    // One registry script of the module, through the kit's one registration path.
    HRESULT UpdateRegistryFromScript(UINT scriptId, bool registering) noexcept;

    // The module's own entries (kit/module_entry_points.h): both classes, then their ProgIDs,
    // then the type library; removed the other way round. The first failure ends the run and
    // is returned.
    HRESULT RegisterEntries(bool registering) noexcept;
};

CZRCollectionsModule &Module() noexcept;

} // namespace collections
