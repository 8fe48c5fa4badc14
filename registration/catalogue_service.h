// CZRPBCatalogue: the catalogue as a whole (coclass ZRPBCatalogue), for hosts that stay up.
// It finds the plugins that implement an interface, across categories, through the index of
// the version it reads (interface_index.h), and tells of changes of the catalogue file: its
// change stamp and a wait for the next change (store/catalogue_watch.h).
//
// It keeps nothing between calls but the sinks advised on its connection point
// (catalogue_events.h), and takes no lock of its own: a wait may last long, and other calls on
// the object go on meanwhile.
#pragma once

#include "kit/co_class.h"
#include "kit/dispatch_impl.h"
#include "kit/error_info.h"
#include "kit/interface_map.h"
#include "kit/object_root.h"
#include "kit/thread_model.h"
#include "registration/catalogue_events.h"

#include <ZRPluginBase.h>

class CZRPBCatalogue : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CZRPBCatalogue, &CLSID_ZRPBCatalogue>,
                       public IDispatchImpl<IZRPBCatalogue, &IID_IZRPBCatalogue, &LIBID_ZRPluginBaseLib, 1, 0>,
                       public IConnectionPointContainer,
                       public kit::SupportErrorInfoImpl<&IID_IZRPBCatalogue> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept;

    // IZRPBCatalogue
    STDMETHOD(FindImplementing)(REFIID iid, REFGUID category, IZRPBPluginInfoEnumerator **plugins) override;
    STDMETHOD(FindImplementingStr)(BSTR iid, BSTR category, IZRPBPluginInfoEnumerator **plugins) override;
    STDMETHOD(GetChangeStamp)(BSTR *stamp) override;
    STDMETHOD(WaitForChange)(BSTR stamp, LONG timeoutMs, VARIANT_BOOL *changed) override;

    // IConnectionPointContainer: the one point, for DZRPBCatalogueEvents. Its points are not
    // enumerated (E_NOTIMPL): the client asks for the one it knows.
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **points) override;
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint **point) override;

private:
    CCatalogueChangePoint m_changes{*this};
};
