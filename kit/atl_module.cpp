#include "kit/atl_module.h"

#include "kit/base_module.h"
#include <new>
#include <utility>

namespace kit {
CAtlModule *g_module = nullptr;
}

CAtlModule::CAtlModule() noexcept
{
    // The base module comes first so that it is torn down after this one.
    AtlBaseModule();
    kit::g_module = this;
    if (FAILED(m_csStaticDataInitAndTypeInfo.Init())) {
        CAtlBaseModule::m_bInitFailed = true;
        return;
    }
    cbSize = sizeof(_ATL_MODULE70);
}

CAtlModule::~CAtlModule()
{
    Term();
    if (kit::g_module == this) kit::g_module = nullptr;
}

LONG CAtlModule::Lock() noexcept { return InterlockedIncrement(&m_nLockCnt); }

LONG CAtlModule::Unlock() noexcept { return InterlockedDecrement(&m_nLockCnt); }

// An atomic read: DllCanUnloadNow asks without any lock while other threads count.
LONG CAtlModule::GetLockCount() noexcept { return InterlockedCompareExchange(&m_nLockCnt, 0, 0); }

HRESULT CAtlModule::GetGITPtr(IGlobalInterfaceTable **ppGIT) noexcept
{
    if (!ppGIT) return E_POINTER;
    *ppGIT = nullptr;
    if (!IsInitialized()) return E_UNEXPECTED;
    kit::ScopedLock lock(m_csStaticDataInitAndTypeInfo);
    if (!m_pGIT) {
        kit::ComPtr<IGlobalInterfaceTable> git;
        HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGlobalInterfaceTable, git.AsOut());
        if (FAILED(hr)) return hr;
        // A success without an object would otherwise be handed out as a success.
        if (!git) return E_UNEXPECTED;
        m_pGIT = std::move(git);
    }
    m_pGIT.CopyTo(ppGIT);
    return S_OK;
}

HRESULT CAtlModule::AddTermFunc(kit::TermFunc *func, DWORD_PTR dw) noexcept
{
    if (!func) return E_INVALIDARG;
    if (!IsInitialized()) return E_UNEXPECTED;
    auto *element = new (std::nothrow) kit::TermFuncElement{func, dw, nullptr};
    if (!element) return E_OUTOFMEMORY;
    kit::ScopedLock lock(m_csStaticDataInitAndTypeInfo);
    element->pNext = m_pTermFuncs;
    m_pTermFuncs = element;
    return S_OK;
}

void CAtlModule::Term() noexcept
{
    if (!IsInitialized()) return;
    // Newest first: a clean-up may rely on what was set up before it.
    while (kit::TermFuncElement *element = m_pTermFuncs) {
        m_pTermFuncs = element->pNext;
        element->pFunc(element->dw);
        delete element;
    }
    m_pGIT.Reset();
    m_csStaticDataInitAndTypeInfo.Term();
    cbSize = 0;
}
