// In-process servers: the module that HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 names is
// loaded once and kept, as Windows keeps it, until CoFreeUnusedLibraries finds that its
// DllCanUnloadNow agrees to go.
#include "activation.h"
#include "registry_lookup.h"

#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// The server path registered for the class; REGDB_E_CLASSNOTREG when there is none.
HRESULT ServerPath(REFCLSID clsid, std::u16string &path)
{
    OLECHAR text[40]; // a braced GUID is 38 units and a NUL
    StringFromGUID2(clsid, text, static_cast<int>(std::size(text)));
    using namespace wincompat::registry;
    DWORD type = 0;
    std::vector<BYTE> data;
    LSTATUS status = ReadValue({kClassesRoot, u"CLSID", text, u"InprocServer32"}, Text(), type, data);
    if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) status = ERROR_FILE_NOT_FOUND;
    if (status == ERROR_FILE_NOT_FOUND) return REGDB_E_CLASSNOTREG;
    if (status != ERROR_SUCCESS) return REGDB_E_READREGDB;
    // The stored text need not end in a NUL.
    path.resize(data.size() / sizeof(OLECHAR));
    std::memcpy(path.data(), data.data(), path.size() * sizeof(OLECHAR));
    path.resize(path.find(u'\0') == std::u16string::npos ? path.size() : path.find(u'\0'));
    return S_OK;
}

// Through the generic function pointer type, which converts to any other without complaint.
template <class Function>
Function Export(HMODULE module, const char *name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

struct Server {
    HMODULE module;
    LPFNGETCLASSOBJECT getClassObject;
    LPFNCANUNLOADNOW canUnloadNow;
    unsigned busy; // calls into the module under way; such a module is not freed
};

class ServerCache {
public:
    // The loaded server for the path, marked busy; the caller calls Done when it leaves it.
    HRESULT Enter(const std::u16string &path, Server &out)
    {
        // The loader hands back a loaded module for the full path it was loaded by without
        // looking at the file again, and the cache keeps its modules loaded: so may the cache.
        if (IsFullPath(path) && EnterLoaded(path, out)) return S_OK;
        HMODULE module = path.empty() ? nullptr : LoadLibraryW(path.c_str());
        if (!module) return CO_E_DLLNOTFOUND;
        std::lock_guard<std::mutex> guard(m_mutex);
        for (Entry &entry : m_servers) {
            if (entry.server.module != module) continue;
            FreeLibrary(module); // the cache's own reference is enough
            ++entry.server.busy;
            out = entry.server;
            return S_OK;
        }
        auto getClassObject = Export<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
        if (!getClassObject) {
            FreeLibrary(module);
            return CO_E_ERRORINDLL;
        }
        auto canUnloadNow = Export<LPFNCANUNLOADNOW>(module, "DllCanUnloadNow");
        try {
            m_servers.push_back(Entry{Server{module, getClassObject, canUnloadNow, 1}, path});
        } catch (const std::bad_alloc &) {
            FreeLibrary(module);
            return E_OUTOFMEMORY;
        }
        out = m_servers.back().server;
        return S_OK;
    }

    void Done(HMODULE module)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (Entry &entry : m_servers)
            if (entry.server.module == module) --entry.server.busy;
    }

    // Asks each idle server outside the lock, since DllCanUnloadNow is the module's code;
    // a server someone entered meanwhile stays.
    void FreeUnused()
    {
        std::vector<Server> idle;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (Entry &entry : m_servers) {
                if (entry.server.busy || !entry.server.canUnloadNow) continue;
                ++entry.server.busy;
                idle.push_back(entry.server);
            }
        }
        std::vector<HMODULE> unload;
        for (const Server &server : idle)
            if (server.canUnloadNow() == S_OK) unload.push_back(server.module);
        std::vector<HMODULE> freed;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (auto it = m_servers.begin(); it != m_servers.end();) {
                bool asked = false, agreed = false;
                for (const Server &server : idle) asked |= server.module == it->server.module;
                for (HMODULE module : unload) agreed |= module == it->server.module;
                if (asked) --it->server.busy;
                if (agreed && it->server.busy == 0) {
                    freed.push_back(it->server.module);
                    it = m_servers.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (HMODULE module : freed) FreeLibrary(module);
    }

private:
    struct Entry {
        Server server;
        std::u16string path; // the path the module was first loaded by
    };

    static bool IsFullPath(const std::u16string &path) { return !path.empty() && path[0] == u'/'; }

    bool EnterLoaded(const std::u16string &path, Server &out)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (Entry &entry : m_servers) {
            if (entry.path != path) continue;
            ++entry.server.busy;
            out = entry.server;
            return true;
        }
        return false;
    }

    std::mutex m_mutex;
    std::vector<Entry> m_servers;
};

ServerCache &Cache()
{
    static ServerCache *cache = new ServerCache; // loaded servers outlive static destruction
    return *cache;
}

} // namespace

HRESULT wincompat::activation::GetInprocServerClassObject(REFCLSID clsid, REFIID iid, void **object)
{
    try {
        std::u16string path;
        HRESULT hr = ServerPath(clsid, path);
        if (FAILED(hr)) return hr;
        Server server{};
        hr = Cache().Enter(path, server);
        if (FAILED(hr)) return hr;
        hr = server.getClassObject(clsid, iid, object);
        Cache().Done(server.module);
        return hr;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

STDAPI_(void) CoFreeUnusedLibraries()
{
    try {
        Cache().FreeUnused();
    } catch (const std::bad_alloc &) {
        // Nothing is freed this time; the modules stay loaded, which is always safe.
    }
}

STDAPI_(void) CoFreeUnusedLibrariesEx(DWORD, DWORD) { CoFreeUnusedLibraries(); }
