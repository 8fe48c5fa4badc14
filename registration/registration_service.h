// CZRPBRegistration: the service clients create (coclass ZRPBRegistration). It opens plugin
// descriptions for writing, removes them, lists the plugins of a category, and runs bulk
// installations. It keeps nothing between calls: each call opens the catalogue anew, and
// holds the object's lock from start to end, so the calls on one object are serialised
// (and a write they cause happens inside the lock).
#pragma once

#include "kit/co_class.h"
#include "kit/dispatch_impl.h"
#include "kit/error_info.h"
#include "kit/interface_map.h"
#include "kit/object_root.h"
#include "kit/thread_model.h"

#include <ZRPluginBase.h>

#include <memory>

class IModuleInstallationSession;

class CZRPBRegistration
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CZRPBRegistration, &CLSID_ZRPBRegistration>,
      public IDispatchImpl<IZRPBRegistration, &IID_IZRPBRegistration, &LIBID_ZRPluginBaseLib, 1, 0>,
      public IZRPBInstallationHelperEx,
      public IZRPBModuleInstallation2,
      public IZRPBModuleHandOver,
      public kit::SupportErrorInfoImpl<&IID_IZRPBRegistration, &IID_IZRPBInstallationHelper,
                                       &IID_IZRPBInstallationHelperEx, &IID_IZRPBModuleInstallation,
                                       &IID_IZRPBModuleInstallation2, &IID_IZRPBModuleHandOver> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept;

    // IZRPBRegistration
    STDMETHOD(CreatePluginRegistration)(REFCLSID plugin, REFGUID category,
                                        IZRPBPluginRegistration **registration) override;
    STDMETHOD(CreatePluginRegistrationStr)(BSTR plugin, BSTR category,
                                           IZRPBPluginRegistration **registration) override;
    STDMETHOD(RemovePluginRegistration)(REFCLSID plugin, REFGUID category) override;
    STDMETHOD(RemovePluginRegistrationStr)(BSTR plugin, BSTR category) override;
    STDMETHOD(GetPluginInfo)(REFGUID plugin, IZRPBPluginInfo **info) override;
    STDMETHOD(GetPluginInfoStr)(BSTR plugin, IZRPBPluginInfo **info) override;
    STDMETHOD(Reserved)() override;
    STDMETHOD(EnumeratePlugins)(REFGUID category, IZRPBPluginInfoEnumerator **enumerator) override;
    STDMETHOD(EnumeratePluginsStr)(BSTR category, IZRPBPluginInfoEnumerator **enumerator) override;

    // IZRPBInstallationHelper, IZRPBInstallationHelperEx
    STDMETHOD(InstallPlugins)(BSTR folder, BSTR extension, VARIANT_BOOL recurse) override;
    STDMETHOD(InstallPluginsEx)(BSTR folder, BSTR extension, VARIANT_BOOL recurse, LONG traceFlags) override;

    // IZRPBModuleInstallation, IZRPBModuleInstallation2 (registration_service_modules.cpp)
    STDMETHOD(BeginInstallation)() override;
    STDMETHOD(InstallModule)(BSTR path, LONG flags, LONG *outcome, LONG *code, VARIANT_BOOL *written) override;
    STDMETHOD(EndInstallation)() override;
    STDMETHOD(RecordModuleOutcome)(BSTR path, LONG outcome, LONG code) override;
    STDMETHOD(ForgetModule)(BSTR path) override;
    STDMETHOD(RecordModuleOutcomeWithReason)(BSTR path, LONG outcome, LONG code, BSTR reason) override;
    STDMETHOD(ForgetModulePlugin)(REFCLSID plugin, REFGUID category) override;

    // IZRPBModuleHandOver (registration_service_hand_over.cpp)
    STDMETHOD(RunModule)(BSTR path, LONG flags, LONG *outcome, LONG *code, BSTR *changes) override;
    STDMETHOD(ApplyModuleChanges)(BSTR changes, LONG flags) override;

    CZRPBRegistration();
    ~CZRPBRegistration();

private:
    // The installation between BeginInstallation and EndInstallation, the one thing the
    // service keeps between calls; one left open ends with the object.
    std::unique_ptr<IModuleInstallationSession> m_installation;

    // The enumeration of both forms of EnumeratePlugins, with the object's lock held.
    HRESULT ListCategory(REFGUID category, IZRPBPluginInfoEnumerator **enumerator);
    // The service's own face, through which the text forms call the plain ones.
    IZRPBRegistration *Self() noexcept { return this; }
};
