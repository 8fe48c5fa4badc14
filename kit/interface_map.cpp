#include "kit/interface_map.h"

namespace kit {

IUnknown *IdentityOf(CComObjectRootBase *object, InterfaceTable table) noexcept
{
    if (table.empty()) return nullptr;
    return static_cast<IUnknown *>(table.front().reach(object));
}

HRESULT QueryThroughTable(CComObjectRootBase *object, InterfaceTable table, REFIID iid, void **out) noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    void *found = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
        found = IdentityOf(object, table);
    } else {
        for (const InterfaceEntry &entry : table) {
            if (IsEqualIID(iid, *entry.iid)) {
                found = entry.reach(object);
                break;
            }
        }
    }
    if (!found) return E_NOINTERFACE;
    // Every interface starts with IUnknown, and AddRef reaches the object's wrapper.
    static_cast<IUnknown *>(found)->AddRef();
    *out = found;
    return S_OK;
}

} // namespace kit
