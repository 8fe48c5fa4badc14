// CProbe: a small COM class of the tests, built on the kit the way the module's classes are.
// It serves the dual IZRPBPluginInfoEnumerator (which also answers IUnknown and IDispatch)
// and the pair IZRPBInstallationHelper / IZRPBInstallationHelperEx through one vtable, the
// latter only while it is told to (the run-time refusal of an entry).
#pragma once

#include "kit/co_class.h"
#include "kit/dispatch_impl.h"
#include "kit/object_root.h"

#include "ZRPluginBase.h"

#include <atomic>

extern const CLSID CLSID_KitProbe;

// Counts what happens to probes, so that tests can see construction and destruction.
struct ProbeEvents {
    std::atomic<int> finalConstructs{0};
    std::atomic<int> finalReleases{0};
    std::atomic<int> moveNextCalls{0};
    // FinalRelease takes and drops a reference on the dying object, as clean-up code may.
    std::atomic<bool> touchInFinalRelease{false};
    // The result the next FinalConstruct returns.
    std::atomic<HRESULT> finalConstructResult{S_OK};
};
ProbeEvents &Probes();

class CProbe : public CComObjectRootEx<CComMultiThreadModel>,
               public CComCoClass<CProbe, &CLSID_KitProbe>,
               public IDispatchImpl<IZRPBPluginInfoEnumerator, &IID_IZRPBPluginInfoEnumerator,
                                    &LIBID_ZRPluginBaseLib, 1, 0>,
               public IZRPBInstallationHelperEx {
public:
    static kit::InterfaceTable InterfaceTable();

    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    bool ServesHelper() const { return m_servesHelper.load(); }
    void SetServesHelper(bool serves) { m_servesHelper = serves; }

    // IZRPBPluginInfoEnumerator: MoveNext always yields VARIANT_TRUE, for the late-bound call.
    STDMETHOD(MoveNext)(VARIANT_BOOL *more) override;
    STDMETHOD(GetCurrent)(IZRPBPluginInfo **current) override;
    // IZRPBInstallationHelperEx
    STDMETHOD(InstallPlugins)(BSTR folder, BSTR extension, VARIANT_BOOL recurse) override;
    STDMETHOD(InstallPluginsEx)(BSTR folder, BSTR extension, VARIANT_BOOL recurse, LONG traceFlags) override;

private:
    std::atomic<bool> m_servesHelper{true};
};

// The same dispatch interface served from a type library that is never registered.
extern const GUID LIBID_KitUnregistered;

class CUnregisteredDispatch
    : public CComObjectRootEx<CComMultiThreadModel>,
      public IDispatchImpl<IZRPBPluginInfoEnumerator, &IID_IZRPBPluginInfoEnumerator, &LIBID_KitUnregistered, 1, 0> {
public:
    static kit::InterfaceTable InterfaceTable();

    STDMETHOD(MoveNext)(VARIANT_BOOL *more) override;
    STDMETHOD(GetCurrent)(IZRPBPluginInfo **current) override;
};
