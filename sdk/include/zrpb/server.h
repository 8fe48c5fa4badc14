// What a plugin module needs to be the in-process COM server of its plugins: a reference-counted
// object base, a class factory, the count DllCanUnloadNow answers from, and the class entry
// (HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32) that names the module by its own full path.
// Header-only, on plain COM, like zrpb/plugin.h:
//
//     namespace { zrpb::ServerCount g_server; }
//     class WavDecoder : public zrpb::Object<zrpb::Implements<IMediaDecoder, IID_IMediaDecoder>> { ... };
//     STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **out)
//     { return zrpb::ServeClass<WavDecoder>(g_server, CLSID_WavDecoder, clsid, iid, out); }
//     STDAPI DllCanUnloadNow() { return g_server.CanUnloadNow(); }
//     STDAPI DllInstall(BOOL install, LPCWSTR) { return zrpb::InstallServer(install, WavDecoderPlugin, L"Both"); }
//
// The count is the module's own (a variable of internal linkage in the module): nothing of a
// header shared by several plugin modules in one process may hold state.
#pragma once

#include <zrpb/plugin.h>

#include <new>
#include <string>

namespace zrpb {

// The live objects and server locks of one module.
class ServerCount {
public:
    void Add() noexcept { InterlockedIncrement(&m_count); }
    void Remove() noexcept { InterlockedDecrement(&m_count); }
    HRESULT CanUnloadNow() const noexcept { return m_count == 0 ? S_OK : S_FALSE; }

private:
    LONG volatile m_count = 0;
};

// One interface of an object with its IID, for Object's QueryInterface.
template <class Interface, const IID &Iid>
struct Implements : Interface {
    using Type = Interface;
    static const IID &Id() noexcept { return Iid; }
};

// The IUnknown of an object that implements the interfaces Bases (each an Implements<...>).
// The first one is the object's IUnknown identity; the object counts in its module's
// ServerCount from construction to destruction.
template <class... Bases>
class Object : public Bases... {
public:
    explicit Object(ServerCount &server) noexcept : m_server(server) { m_server.Add(); }
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
    virtual ~Object() { m_server.Remove(); }

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) *out = Identity();
        else (void)((IsEqualIID(iid, Bases::Id()) && (*out = static_cast<typename Bases::Type *>(this), true)) || ...);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    template <class First, class...>
    struct FirstOf {
        using Type = First;
    };
    IUnknown *Identity() noexcept { return static_cast<typename FirstOf<Bases...>::Type::Type *>(this); }

    ServerCount &m_server;
    LONG volatile m_references = 1;
};

// The class object of T, which T's constructor takes a ServerCount for. Aggregation is not
// supported; a failure leaves a null pointer.
template <class T>
class ClassFactory : public IClassFactory {
public:
    explicit ClassFactory(ServerCount &server) noexcept : m_server(server) { m_server.Add(); }
    ClassFactory(const ClassFactory &) = delete;
    ClassFactory &operator=(const ClassFactory &) = delete;
    virtual ~ClassFactory() { m_server.Remove(); }

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        T *object = new (std::nothrow) T(m_server);
        if (!object) return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock) m_server.Add();
        else m_server.Remove();
        return S_OK;
    }

private:
    ServerCount &m_server;
    LONG volatile m_references = 1;
};

// The body of a DllGetClassObject that serves one class.
template <class T>
HRESULT ServeClass(ServerCount &server, REFCLSID served, REFCLSID clsid, REFIID iid, void **out) noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, served)) return CLASS_E_CLASSNOTAVAILABLE;
    ClassFactory<T> *factory = new (std::nothrow) ClassFactory<T>(server);
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

namespace detail {

// An address inside the module that includes this header: static, so that every module has
// its own, whatever the platform's rules for sharing inline functions between modules.
static void ModuleAnchor() noexcept {}

inline HRESULT ThisModulePath(std::basic_string<WCHAR> &path) noexcept
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ModuleAnchor), &module))
        return HRESULT_FROM_WIN32(GetLastError());
    try {
        for (DWORD size = 260; size <= 32768; size *= 2) {
            path.assign(size, WCHAR());
            const DWORD length = GetModuleFileNameW(module, &path[0], size);
            if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
            if (length < size) {
                path.resize(length);
                return S_OK;
            }
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
}

// "CLSID\{...}", the class's key under HKEY_CLASSES_ROOT.
inline std::basic_string<WCHAR> ClassKey(REFCLSID clsid)
{
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    std::basic_string<WCHAR> key(OLESTR("CLSID\\"));
    return key + text;
}

class Key {
public:
    Key() noexcept = default;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key()
    {
        if (m_key) RegCloseKey(m_key);
    }
    HKEY *Out() noexcept { return &m_key; }
    HKEY Get() const noexcept { return m_key; }

private:
    HKEY m_key = nullptr;
};

inline HRESULT SetString(HKEY key, const WCHAR *name, const std::basic_string<WCHAR> &value) noexcept
{
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR));
    return HRESULT_FROM_WIN32(
        static_cast<DWORD>(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), bytes)));
}

} // namespace detail

// Writes the class entry of clsid: InprocServer32 names this module by its full path, with
// the threading model ("Apartment", "Free", "Both" or "Neutral").
inline HRESULT RegisterServer(REFCLSID clsid, const WCHAR *threadingModel) noexcept
{
    try {
        std::basic_string<WCHAR> path;
        HRESULT hr = detail::ThisModulePath(path);
        if (FAILED(hr)) return hr;
        detail::Key server;
        const std::basic_string<WCHAR> key = detail::ClassKey(clsid) + OLESTR("\\InprocServer32");
        hr = HRESULT_FROM_WIN32(static_cast<DWORD>(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0,
                                                                   KEY_SET_VALUE, nullptr, server.Out(), nullptr)));
        if (FAILED(hr)) return hr;
        if (FAILED(hr = detail::SetString(server.Get(), nullptr, path))) return hr;
        return detail::SetString(server.Get(), OLESTR("ThreadingModel"), threadingModel);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Removes the class entry of clsid when it names this module; an entry of another module's
// (a newer copy installed elsewhere) stays. S_FALSE when nothing was removed.
inline HRESULT UnregisterServer(REFCLSID clsid) noexcept
{
    try {
        std::basic_string<WCHAR> path;
        HRESULT hr = detail::ThisModulePath(path);
        if (FAILED(hr)) return hr;
        const std::basic_string<WCHAR> key = detail::ClassKey(clsid);
        detail::Key server;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (key + OLESTR("\\InprocServer32")).c_str(), 0, KEY_QUERY_VALUE,
                          server.Out()) != ERROR_SUCCESS)
            return S_FALSE;
        WCHAR named[1024] = {};
        DWORD bytes = sizeof named - sizeof(WCHAR), type = 0;
        if (RegQueryValueExW(server.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE *>(named), &bytes) !=
                ERROR_SUCCESS ||
            type != REG_SZ || lstrcmpiW(named, path.c_str()) != 0)
            return S_FALSE;
        const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
        return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// The body of a DllInstall of a module that serves its plugin: install writes the class entry
// and then the description, uninstall removes the description and then the class entry. A
// description that cannot be written takes the class entry back with it.
inline HRESULT InstallServer(BOOL install, const PluginDescription &description, const WCHAR *threadingModel) noexcept
{
    if (!install) {
        const HRESULT removed = UnregisterPlugin(description.plugin, description.category);
        const HRESULT unregistered = UnregisterServer(description.plugin);
        return FAILED(removed) ? removed : FAILED(unregistered) ? unregistered : S_OK;
    }
    HRESULT hr = RegisterServer(description.plugin, threadingModel);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = RegisterPlugin(description))) UnregisterServer(description.plugin);
    return hr;
}

} // namespace zrpb
