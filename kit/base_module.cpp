#include "kit/base_module.h"

CAtlBaseModule::CAtlBaseModule() noexcept
{
    if (FAILED(m_csResource.Init())) m_bInitFailed = true;
}

void CAtlBaseModule::SetModuleInstance(HINSTANCE instance) noexcept
{
    if (!m_csResource.IsInitialized()) return;
    kit::ScopedLock lock(m_csResource);
    m_hInst = instance;
}

HINSTANCE CAtlBaseModule::GetModuleInstance() noexcept
{
    if (!m_csResource.IsInitialized()) return nullptr;
    kit::ScopedLock lock(m_csResource);
    return m_hInst;
}

CAtlBaseModule &AtlBaseModule() noexcept
{
    static CAtlBaseModule module;
    return module;
}
