// CoRegisterClassObject and CoRevokeClassObject: the process's table of class objects,
// which activation consults before the registry. The table holds a reference on each object
// while it is registered.
#include "activation.h"

#include <mutex>
#include <new>
#include <vector>

namespace {

struct Registration {
    DWORD cookie;
    CLSID clsid;
    IUnknown *object;
    DWORD context;
};

class ClassTable {
public:
    DWORD Add(REFCLSID clsid, IUnknown *object, DWORD context)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        DWORD cookie = m_nextCookie++;
        if (m_nextCookie == 0) m_nextCookie = 1;
        m_entries.push_back(Registration{cookie, clsid, object, context});
        object->AddRef();
        return cookie;
    }

    // The object that was registered under the cookie, with the table's reference; null when none.
    IUnknown *Remove(DWORD cookie)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->cookie != cookie) continue;
            IUnknown *object = it->object;
            m_entries.erase(it);
            return object;
        }
        return nullptr;
    }

    // The first object registered for the class in one of the contexts, with a new reference.
    IUnknown *Find(REFCLSID clsid, DWORD context)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const Registration &entry : m_entries) {
            if (entry.clsid == clsid && (entry.context & context)) {
                entry.object->AddRef();
                return entry.object;
            }
        }
        return nullptr;
    }

private:
    std::mutex m_mutex;
    std::vector<Registration> m_entries;
    DWORD m_nextCookie = 1;
};

ClassTable &Table()
{
    static ClassTable *table = new ClassTable; // modules may revoke from their static destructors
    return *table;
}

} // namespace

HRESULT wincompat::activation::GetRegisteredClassObject(REFCLSID clsid, DWORD context, REFIID iid, void **object)
{
    IUnknown *found = Table().Find(clsid, context);
    if (!found) return S_FALSE;
    // Queried outside the table's lock: the object's own code may register or revoke.
    HRESULT hr = found->QueryInterface(iid, object);
    found->Release();
    return hr;
}

STDAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD, LPDWORD lpdwRegister)
{
    if (lpdwRegister) *lpdwRegister = 0;
    if (!pUnk || !lpdwRegister) return E_INVALIDARG;
    if (!wincompat::activation::ComUsableOnThisThread()) return CO_E_NOTINITIALIZED;
    try {
        *lpdwRegister = Table().Add(rclsid, pUnk, dwClsContext);
        return S_OK;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

STDAPI CoRevokeClassObject(DWORD dwRegister)
{
    IUnknown *object = Table().Remove(dwRegister);
    if (!object) return CO_E_OBJNOTREG;
    object->Release();
    return S_OK;
}
