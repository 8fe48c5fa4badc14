// CAtlBaseModule: the part of the module that exists before the module object and outlives
// it: the module's instance handle (its resources are loaded from it too), and the record of a failed initialisation that the DLL
// entry point reads to refuse loading.
#pragma once

#include "kit/critical_section.h"

class CAtlBaseModule {
public:
    CAtlBaseModule() noexcept;
    CAtlBaseModule(const CAtlBaseModule &) = delete;
    CAtlBaseModule &operator=(const CAtlBaseModule &) = delete;

    // Recorded by the DLL entry point at process attach.
    void SetModuleInstance(HINSTANCE instance) noexcept;
    HINSTANCE GetModuleInstance() noexcept;

    // Set by any kit part of the module whose construction failed; a module that finds it set
    // at process attach refuses to load.
    static inline bool m_bInitFailed = false;

private:
    kit::CriticalSection m_csResource;
    HINSTANCE m_hInst = nullptr;
};

// Built on first use, which the module object's construction makes the first of all.
CAtlBaseModule &AtlBaseModule() noexcept;
