// The module object's kit part: the lock count that decides unloading, the list of clean-ups
// run at termination, the lock for static data and type information, and the cached Global
// Interface Table. One module object exists per module; kit::g_module points to it while it
// lives.
#pragma once

#include "kit/com_ptr.h"
#include "kit/critical_section.h"

class CRegObject;

namespace kit {

using TermFunc = void(DWORD_PTR dw);

struct TermFuncElement {
    TermFunc *pFunc;
    DWORD_PTR dw;
    TermFuncElement *pNext;
};

} // namespace kit

struct _ATL_MODULE70 {
    // Non-zero once the module is set up; zero marks a module that failed to initialise.
    UINT cbSize = 0;
    LONG volatile m_nLockCnt = 0;
    kit::TermFuncElement *m_pTermFuncs = nullptr;
    kit::CriticalSection m_csStaticDataInitAndTypeInfo;
};

class CAtlModule : public _ATL_MODULE70 {
public:
    CAtlModule() noexcept;
    CAtlModule(const CAtlModule &) = delete;
    CAtlModule &operator=(const CAtlModule &) = delete;
    virtual ~CAtlModule();

    // Return the new count.
    virtual LONG Lock() noexcept;
    virtual LONG Unlock() noexcept;
    virtual LONG GetLockCount() noexcept;
    // The process's Global Interface Table, with a new reference for the caller.
    virtual HRESULT GetGITPtr(IGlobalInterfaceTable **ppGIT) noexcept;
    // The replacements every registry script of the module may use.
    virtual HRESULT AddCommonRGSReplacements(CRegObject &registrar) = 0;

    // func(dw) runs once at termination; clean-ups run in the reverse order of their adding.
    HRESULT AddTermFunc(kit::TermFunc *func, DWORD_PTR dw) noexcept;
    // Runs the termination list and lets go of the Global Interface Table; the destructor
    // calls it, and a second call does nothing.
    void Term() noexcept;

    bool IsInitialized() const noexcept { return cbSize != 0; }

    GUID m_libid = GUID_NULL;

private:
    kit::ComPtr<IGlobalInterfaceTable> m_pGIT;
};

// The module object of this module, or null outside its lifetime.
namespace kit {
extern CAtlModule *g_module;
}

template <class T>
class CAtlModuleT : public CAtlModule {
public:
    CAtlModuleT() noexcept { m_libid = T::GetLibId(); }

    // A module with a type library hides this with its LIBID.
    static const GUID &GetLibId() noexcept { return GUID_NULL; }
};
