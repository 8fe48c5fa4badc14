// CZRCollectionsModule: the module object of ZRCollections. Its class table holds the two
// creatable classes; the exported entry points (exports.cpp) come here, and every one of them
// asks the proxy/stub part first, which owns the identifiers of the interface proxies.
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

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void **object) noexcept;
    HRESULT CanUnloadNow() noexcept;
    // One registry script of the module, through the kit's one registration path.
    HRESULT UpdateRegistryFromScript(UINT scriptId, bool registering) noexcept;

    // Both classes, then their ProgIDs, then the type library, then the proxies and stubs;
    // unregistering goes the other way. The first failure ends the run and is returned.
    HRESULT DllRegisterServer() noexcept;
    HRESULT DllUnregisterServer() noexcept;
};

CZRCollectionsModule &Module() noexcept;

} // namespace collections
