#include "registration/catalogue_events.h"

#include "kit/atl_module.h"
#include "kit/bstr.h"
#include "kit/com_boundary.h"
#include "kit/com_ptr.h"
#include "kit/handles.h"
#include "registration/error_origin.h"
#include "store/registry_location.h"

#include <ZRPluginBase.h>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <condition_variable>
#include <thread>
#include <utility>

namespace {

constexpr DISPID kChangedId = 1;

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

GUID LogicalThread() noexcept
{
    GUID causality = GUID_NULL;
    if (FAILED(CoGetCurrentLogicalThreadId(&causality))) return GUID_NULL;
    return causality;
}

} // namespace

// One advised sink, held in the Global Interface Table (tableCookie) or directly (sink), and
// the gate its calls pass: a call starts only while the gate is open, and Close shuts it and
// waits for the call inside to return, unless that call is the caller's own.
//
// The watcher reaches a sink in another apartment through a proxy it unmarshals from the table
// at the first call and keeps until Close. A proxy unmarshalled and released at every call
// would be enough for COM; under Wine the release of the last proxy of a sink also frees what
// the table's registration stands on in the sink's apartment, so that the next unmarshal finds
// the object gone and a single-threaded sink heard of the first change alone.
struct CCatalogueChangePoint::Connection {
    kit::ComPtr<IGlobalInterfaceTable> table;
    DWORD tableCookie = 0;
    kit::ComPtr<IDispatch> sink;
    std::unique_ptr<watch::ListenerRegistration> listening;

    void Deliver(const kit::WString &stamp)
    {
        kit::ComPtr<IDispatch> callee;
        kit::ComPtr<IGlobalInterfaceTable> heldTable;
        DWORD cookie = 0;
        {
            std::lock_guard<std::mutex> guard(m_gate);
            if (!m_open || m_calling) return;
            m_calling = true;
            m_callThread = std::this_thread::get_id();
            callee = sink ? sink : m_proxy;
            if (!callee) heldTable = table, cookie = tableCookie;
        }
        // The first call unmarshals, outside the gate: that is a call into the sink's apartment.
        if (heldTable && SUCCEEDED(heldTable->GetInterfaceFromGlobal(cookie, IID_IDispatch, callee.AsOut()))) {
            std::lock_guard<std::mutex> guard(m_gate);
            if (m_open) m_proxy = callee;
        }
        // The call's logical thread goes with it into the sink's apartment and into whatever
        // the sink calls from there: an Unadvise from inside Changed arrives on another thread
        // of this process, but on this logical thread.
        {
            std::lock_guard<std::mutex> guard(m_gate);
            m_callCausality = LogicalThread();
        }
        if (callee) CallChanged(callee.Get(), stamp);
        std::lock_guard<std::mutex> guard(m_gate);
        m_calling = false;
        m_callThread = std::thread::id();
        m_callCausality = GUID_NULL;
        m_callEnded.notify_all();
    }

    // Shuts the gate, waits for the call inside unless it is the caller's own, and lets go of
    // the sink: a call still returning holds a reference of its own until it has returned.
    void Close()
    {
        kit::ComPtr<IGlobalInterfaceTable> heldTable;
        kit::ComPtr<IDispatch> direct, proxy;
        DWORD cookie;
        {
            std::unique_lock<std::mutex> lock(m_gate);
            m_open = false;
            if (!CallIsCallersLocked()) m_callEnded.wait(lock, [&] { return !m_calling; });
            heldTable = std::move(table);
            direct = std::move(sink);
            proxy = std::move(m_proxy);
            cookie = std::exchange(tableCookie, 0);
        }
        if (heldTable) heldTable->RevokeInterfaceFromGlobal(cookie);
    }

    ~Connection()
    {
        if (listening) listening->Remove();
        Close();
    }

private:
    // The caller is inside the call under way: on its thread (a sink called directly), or on
    // its logical thread (a sink in another apartment that calls back).
    bool CallIsCallersLocked() const
    {
        if (!m_calling) return false;
        if (m_callThread == std::this_thread::get_id()) return true;
        const GUID mine = LogicalThread();
        return !IsEqualGUID(m_callCausality, GUID_NULL) && IsEqualGUID(m_callCausality, mine);
    }

    std::mutex m_gate;
    std::condition_variable m_callEnded;
    bool m_open = true;
    bool m_calling = false;
    std::thread::id m_callThread;
    GUID m_callCausality = GUID_NULL;
    kit::ComPtr<IDispatch> m_proxy;
};

CCatalogueChangePoint::~CCatalogueChangePoint()
{
    std::map<DWORD, boost::shared_ptr<Connection>> connections;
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

        auto connection = boost::make_shared<Connection>();
        connection->table = GlobalInterfaceTable();
        if (connection->table) {
            ZRPB_RETURN_IF_FAILED(connection->table->RegisterInterfaceInGlobal(events.Get(), IID_IDispatch,
                                                                                &connection->tableCookie));
        } else {
            connection->sink = events;
        }
        // The listener holds the connection only weakly: Unadvise ends it.
        boost::weak_ptr<Connection> weak = connection;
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
        boost::shared_ptr<Connection> connection;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto found = m_connections.find(cookie);
            if (found == m_connections.end()) return CONNECT_E_NOCONNECTION;
            connection = std::move(found->second);
            m_connections.erase(found);
        }
        // Outside the point's lock: the connection's own gate waits for a call under way (not
        // for one that this Unadvise comes from), and no call starts after it. The watcher then
        // forgets the listener without waiting.
        connection->Close();
        connection->listening->Remove(0);
        return S_OK;
    });
}

STDMETHODIMP CCatalogueChangePoint::EnumConnections(IEnumConnections **connections)
{
    if (!connections) return E_POINTER;
    *connections = nullptr;
    return E_NOTIMPL;
}
