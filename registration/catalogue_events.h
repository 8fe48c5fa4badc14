// CCatalogueChangePoint: the connection point of a catalogue object, through which it calls
// DZRPBCatalogueEvents::Changed on every sink advised on it, once per change of the catalogue
// file (store/catalogue_watch.h), and never after Unadvise has returned.
//
// A sink is kept in the process's Global Interface Table, so that the call reaches it in its
// own apartment through its proxy; where the platform has no such table (posix, or a test
// without the module) the sink is called on the watcher thread. Unadvise waits for a call to
// the sink that is under way, through the connection's own gate, and returns at once when it
// comes from inside that call. The point is part of its container: its references are the
// container's.
#pragma once

#include "kit/platform.h"

#include <ocidl.h>
#include <olectl.h>

#include "store/catalogue_watch.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <mutex>

class CCatalogueChangePoint : public IConnectionPoint {
public:
    explicit CCatalogueChangePoint(IConnectionPointContainer &container) noexcept : m_container(container) {}
    CCatalogueChangePoint(const CCatalogueChangePoint &) = delete;
    CCatalogueChangePoint &operator=(const CCatalogueChangePoint &) = delete;
    // Every connection still advised goes with the container.
    ~CCatalogueChangePoint();

    // IUnknown: IConnectionPoint is this object's own identity, counted as the container.
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
    STDMETHOD_(ULONG, AddRef)() override { return m_container.AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_container.Release(); }

    // IConnectionPoint
    STDMETHOD(GetConnectionInterface)(IID *iid) override;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer **container) override;
    STDMETHOD(Advise)(IUnknown *sink, DWORD *cookie) override;
    STDMETHOD(Unadvise)(DWORD cookie) override;
    // Not offered: a client knows its own sinks.
    STDMETHOD(EnumConnections)(IEnumConnections **connections) override;

private:
    struct Connection;

    IConnectionPointContainer &m_container;
    std::mutex m_lock;
    DWORD m_lastCookie = 0;
    std::map<DWORD, boost::shared_ptr<Connection>> m_connections;
};
