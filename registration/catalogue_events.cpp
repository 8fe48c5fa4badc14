#include "registration/catalogue_events.h"

#include "kit/atl_module.h"
#include "kit/bstr.h"
#include "kit/com_boundary.h"
#include "kit/com_ptr.h"
#include "kit/handles.h"
#include "registration/error_origin.h"
#include "store/registry_location.h"

#include <ZRPluginBase.h>

#include <utility>

namespace {

constexpr DISPID kChangedId = 1;
// How long Unadvise waits for a call to the sink that is under way. A sink's apartment that
// runs its message loop takes the call in far less.
constexpr DWORD kCallWaitLimitMs = 2000;

// The watcher thread calls through proxies, which needs an apartment: it enters the
// multithreaded one at its first call and leaves it when it ends.
void EnterApartmentOfThisThread() noexcept
{
    thread_local kit::Apartment apartment = kit::EnterApartment(COINIT_MULTITHREADED);
}

kit::ComPtr<IGlobalInterfaceTable> GlobalInterfaceTable() noexcept
{
    kit::ComPtr<IGlobalInterfaceTable> table;
    if (kit::g_module) kit::g_module->GetGITPtr(reinterpret_cast<IGlobalInterfaceTable **>(table.AsOut()));
    return table;
}

HRESULT CallChanged(IDispatch *sink, const kit::WString &stamp)
{
    kit::BString text(stamp);
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = text.Get();
    DISPPARAMS parameters = {&argument, nullptr, 1, 0};
    return sink->Invoke(kChangedId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, nullptr, nullptr,
                        nullptr);
}

} // namespace

// One advised sink: held in the Global Interface Table (cookie) or directly (sink).
struct CCatalogueChangePoint::Connection {
    kit::ComPtr<IGlobalInterfaceTable> table;
    DWORD tableCookie = 0;
    kit::ComPtr<IDispatch> sink;
    std::unique_ptr<watch::ListenerRegistration> listening;

    void Deliver(const kit::WString &stamp)
    {
        kit::ComPtr<IGlobalInterfaceTable> heldTable;
        kit::ComPtr<IDispatch> direct;
        DWORD cookie;
        {
            std::lock_guard<std::mutex> guard(callLock);
            heldTable = table;
            direct = sink;
            cookie = tableCookie;
        }
        if (!heldTable) {
            if (direct) CallChanged(direct.Get(), stamp);
            return;
        }
        EnterApartmentOfThisThread();
        kit::ComPtr<IDispatch> proxy;
        if (FAILED(heldTable->GetInterfaceFromGlobal(cookie, IID_IDispatch, proxy.AsOut()))) return;
        // The call's logical thread goes with it into the sink's apartment and into whatever
        // the sink calls from there: an Unadvise from inside Changed arrives on another thread
        // of this process, but on this logical thread.
        GUID causality = GUID_NULL;
        CoGetCurrentLogicalThreadId(&causality);
        {
            std::lock_guard<std::mutex> guard(callLock);
            callCausality = causality;
        }
        CallChanged(proxy.Get(), stamp);
        std::lock_guard<std::mutex> guard(callLock);
        callCausality = GUID_NULL;
    }
    // Whether the call under way, if any, is the caller's own.
    bool CallsBackThroughCaller() const
    {
        GUID mine = GUID_NULL;
        if (FAILED(CoGetCurrentLogicalThreadId(&mine))) return false;
        std::lock_guard<std::mutex> guard(callLock);
        return !IsEqualGUID(callCausality, GUID_NULL) && IsEqualGUID(callCausality, mine);
    }

    mutable std::mutex callLock;
    GUID callCausality = GUID_NULL;
    // Lets go of the sink: a call under way holds a reference of its own until it returns.
    void ReleaseSink()
    {
        kit::ComPtr<IGlobalInterfaceTable> heldTable;
        kit::ComPtr<IDispatch> direct;
        DWORD cookie;
        {
            std::lock_guard<std::mutex> guard(callLock);
            heldTable = std::move(table);
            direct = std::move(sink);
            cookie = std::exchange(tableCookie, 0);
        }
        if (heldTable) heldTable->RevokeInterfaceFromGlobal(cookie);
    }
    ~Connection()
    {
        if (listening) listening->Remove();
        ReleaseSink();
    }
};

CCatalogueChangePoint::~CCatalogueChangePoint()
{
    std::map<DWORD, std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        connections.swap(m_connections);
    }
}

STDMETHODIMP CCatalogueChangePoint::QueryInterface(REFIID iid, void **out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IConnectionPoint)) return E_NOINTERFACE;
    *out = static_cast<IConnectionPoint *>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP CCatalogueChangePoint::GetConnectionInterface(IID *iid)
{
    if (!iid) return E_POINTER;
    *iid = DIID_DZRPBCatalogueEvents;
    return S_OK;
}

STDMETHODIMP CCatalogueChangePoint::GetConnectionPointContainer(IConnectionPointContainer **container)
{
    if (!container) return E_POINTER;
    *container = &m_container;
    m_container.AddRef();
    return S_OK;
}

STDMETHODIMP CCatalogueChangePoint::Advise(IUnknown *sink, DWORD *cookie)
{
    return kit::ComBoundary(ModuleOrigin(IID_IConnectionPoint, __func__), [&]() -> HRESULT {
        if (!cookie) return E_POINTER;
        *cookie = 0;
        if (!sink) return E_POINTER;
        kit::ComPtr<IDispatch> events;
        if (FAILED(sink->QueryInterface(DIID_DZRPBCatalogueEvents, events.AsOut())) &&
            FAILED(sink->QueryInterface(IID_IDispatch, events.AsOut())))
            return CONNECT_E_CANNOTCONNECT;

        auto connection = std::make_shared<Connection>();
        connection->table = GlobalInterfaceTable();
        if (connection->table) {
            ZRPB_RETURN_IF_FAILED(connection->table->RegisterInterfaceInGlobal(events.Get(), IID_IDispatch,
                                                                                &connection->tableCookie));
        } else {
            connection->sink = events;
        }
        // The listener holds the connection only weakly: Unadvise ends it.
        std::weak_ptr<Connection> weak = connection;
        connection->listening = std::make_unique<watch::ListenerRegistration>(
            GetRegistryPath(), [weak](const kit::WString &stamp) {
                if (auto held = weak.lock()) held->Deliver(stamp);
            });
        std::lock_guard<std::mutex> guard(m_lock);
        *cookie = ++m_lastCookie;
        m_connections.emplace(*cookie, std::move(connection));
        return S_OK;
    });
}

STDMETHODIMP CCatalogueChangePoint::Unadvise(DWORD cookie)
{
    return kit::ComBoundary(ModuleOrigin(IID_IConnectionPoint, __func__), [&]() -> HRESULT {
        std::shared_ptr<Connection> connection;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto found = m_connections.find(cookie);
            if (found == m_connections.end()) return CONNECT_E_NOCONNECTION;
            connection = std::move(found->second);
            m_connections.erase(found);
        }
        // Waits for a call under way to end, outside the point's lock, unless the sink is
        // unadvising from inside that very call. Where the platform does not carry the logical
        // thread into the sink's apartment the two look alike, and the wait ends after
        // kCallWaitLimitMs: a sink that unadvises from inside Changed then waits that long.
        connection->listening->Remove(connection->CallsBackThroughCaller() ? 0 : kCallWaitLimitMs);
        // Once Unadvise has returned the point holds no reference on the sink, also when the
        // call it comes from is still returning through the watcher.
        connection->ReleaseSink();
        return S_OK;
    });
}

STDMETHODIMP CCatalogueChangePoint::EnumConnections(IEnumConnections **connections)
{
    if (!connections) return E_POINTER;
    *connections = nullptr;
    return E_NOTIMPL;
}
