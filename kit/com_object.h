// The object wrappers: the most derived class of every COM object, supplying IUnknown over
// the class's object root and interface table.
//
// CComObject<Base> is an object that clients hold: it counts as one module lock for its whole
// life. CComObjectCached<Base> is a class object kept in the class table: the table's own
// reference does not keep the module loaded, only clients' references do.
#pragma once

#include "kit/atl_module.h"
#include "kit/interface_map.h"
#include "kit/object_creation.h"

#include <limits>

namespace kit {
// The count an object has while it is destroyed: far from zero, so that a FinalRelease that
// hands the object around (AddRef, then Release) cannot destroy it a second time.
inline constexpr LONG kDestroyingRefCount = -(std::numeric_limits<LONG>::max() / 2);
} // namespace kit

template <class Base>
class CComObject final : public Base {
public:
    CComObject()
    {
        if (CAtlModule *module = kit::g_module) module->Lock();
    }
    ~CComObject()
    {
        this->m_dwRef = kit::kDestroyingRefCount;
        this->FinalRelease();
        if (CAtlModule *module = kit::g_module) module->Unlock();
    }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG count = this->InternalRelease();
        if (count == 0) delete this;
        return count;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override
    {
        return kit::QueryThroughTable(this, Base::InterfaceTable(), iid, out);
    }

    // A new object with no reference held: the caller takes the first. Out of memory gives
    // E_OUTOFMEMORY; a failed construction step gives its result, and the object is gone.
    static HRESULT CreateInstance(CComObject **created) noexcept
    {
        if (!created) return E_POINTER;
        return kit::CreateObject(nullptr, created);
    }
};

template <class Base>
class CComObjectCached final : public Base {
public:
    CComObjectCached() = default;
    ~CComObjectCached()
    {
        this->m_dwRef = kit::kDestroyingRefCount;
        this->FinalRelease();
    }

    HRESULT InitialConstruct() noexcept
    {
        HRESULT hr = Base::InitialConstruct();
        return SUCCEEDED(hr) ? m_csCached.Init() : hr;
    }

    // The cache holds the first reference; the module is locked exactly while anyone else
    // holds one. The count change and the module lock move together under the object's
    // own lock, so racing clients cannot leave the module count off by one.
    STDMETHOD_(ULONG, AddRef)() override
    {
        kit::ScopedLock lock(m_csCached);
        ULONG count = this->InternalAddRef();
        if (count == 2)
            if (CAtlModule *module = kit::g_module) module->Lock();
        return count;
    }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG count;
        {
            kit::ScopedLock lock(m_csCached);
            count = this->InternalRelease();
            if (count == 1)
                if (CAtlModule *module = kit::g_module) module->Unlock();
        }
        if (count == 0) delete this;
        return count;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override
    {
        return kit::QueryThroughTable(this, Base::InterfaceTable(), iid, out);
    }

    static HRESULT CreateInstance(CComObjectCached **created) noexcept
    {
        if (!created) return E_POINTER;
        return kit::CreateObject(nullptr, created);
    }

private:
    kit::CriticalSection m_csCached;
};
