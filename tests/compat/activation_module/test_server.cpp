// A minimal in-process server: one class whose objects answer kCompatTestServerAnswer. It
// can be unloaded when no object and no server lock is left.
#include "test_server.h"

#include <atomic>

namespace {

std::atomic<long> g_locks{0};

class Counter final : public ICompatTestCounter {
public:
    Counter() { ++g_locks; }
    ~Counter() { --g_locks; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_ICompatTestCounter) return E_NOINTERFACE;
        *out = static_cast<ICompatTestCounter *>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG refs = --m_refs;
        if (refs == 0) delete this;
        return refs;
    }
    HRESULT STDMETHODCALLTYPE Answer(LONG *value) override
    {
        if (!value) return E_POINTER;
        *value = kCompatTestServerAnswer;
        return S_OK;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

// Static and not counted: only its locks and the objects it made keep the module.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *out = static_cast<IClassFactory *>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Counter *counter = new Counter;
        HRESULT hr = counter->QueryInterface(iid, out);
        counter->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            ++g_locks;
        else
            --g_locks;
        return S_OK;
    }
};

Factory g_factory;

} // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID *out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_CompatTestServer) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }
