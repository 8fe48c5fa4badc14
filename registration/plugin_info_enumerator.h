// CZRPBPluginInfoEnumerator: the result of an enumeration, the category's descriptions in
// ascending sort order. The registration service fills it before handing it out.
#pragma once

#include "kit/copy_policy.h"
#include "kit/dispatch_impl.h"
#include "kit/error_info.h"
#include "kit/interface_map.h"
#include "kit/object_root.h"
#include "kit/thread_model.h"
#include "registration/com_enum.h"

#include <ZRPluginBase.h>

#include <vector>

using CZRPBPluginInfoEnum =
    CZRFComEnum<IDispatchImpl<IZRPBPluginInfoEnumerator, &IID_IZRPBPluginInfoEnumerator, &LIBID_ZRPluginBaseLib, 1, 0>,
                IZRPBPluginInfo *, _CopyInterface<IZRPBPluginInfo>, std::vector<IZRPBPluginInfo *>>;

class CZRPBPluginInfoEnumerator : public CComObjectRootEx<CComMultiThreadModel>,
                                  public CZRPBPluginInfoEnum,
                                  public kit::SupportErrorInfoImpl<&IID_IZRPBPluginInfoEnumerator> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept;

    // The walk of the list, one caller at a time.
    STDMETHOD(MoveNext)(VARIANT_BOOL *more) override;
    STDMETHOD(GetCurrent)(IZRPBPluginInfo **current) override;

    // Adds item (not null) after every item whose sort order is not greater, with a reference
    // of its own, and restarts the walk. Raises std::bad_alloc when the list cannot grow.
    //
    // The position is found by binary search, asking the items it probes for their sort
    // order: the list is sorted by those orders, and the items, read-only descriptions, do not
    // change them, so the result is the stable ascending order a walk from the front gives.
    void InsertSorted(IZRPBPluginInfo *item);

    // Makes room for count more items, so that Append does not raise.
    void Reserve(size_t count);
    // Adds item (not null) at the end, with a reference of its own, and restarts the walk:
    // for items that come already in sort order.
    void Append(IZRPBPluginInfo *item);
};
