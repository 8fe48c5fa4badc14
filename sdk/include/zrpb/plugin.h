// What a plugin module needs to describe its plugins to the catalogue: the description, and
// the calls a module's DllInstall makes with it (register on install, remove on uninstall).
// Header-only, on plain COM: a plugin links ZRPluginBase::headers and nothing else.
//
//     STDAPI DllInstall(BOOL install, LPCWSTR) { return zrpb::InstallPlugin(install, MyPlugin); }
#pragma once

#include <ZRPluginBase.h>

#include <initializer_list>

namespace zrpb {

// A text in one language, keyed by the language's code ("EN", "DE"). The catalogue
// upper-cases the keys, so a host asks for "en" or "EN" alike.
struct LocalizedText {
    const OLECHAR *language;
    const OLECHAR *text;
};

// Texts left null are not written. Hosts list a category in ascending sort order; plugins
// without one come last.
struct PluginDescription {
    CLSID plugin;
    GUID category;
    const OLECHAR *company;
    const OLECHAR *product;
    const OLECHAR *copyright;
    const OLECHAR *version;
    std::initializer_list<LocalizedText> visibleNames;
    std::initializer_list<LocalizedText> descriptions;
    const OLECHAR *sortOrder;
    std::initializer_list<IID> interfaces;
};

namespace detail {

// A BSTR copy of a text: interface methods take BSTRs, never literals.
class Text {
public:
    explicit Text(const OLECHAR *text) noexcept : m_text(SysAllocString(text)) {}
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    ~Text() { SysFreeString(m_text); }
    BSTR Get() const noexcept { return m_text; }
    bool Failed() const noexcept { return !m_text; }

private:
    BSTR m_text;
};

// One reference to an interface, released when the holder goes.
template <class T>
class Reference {
public:
    Reference() noexcept = default;
    Reference(const Reference &) = delete;
    Reference &operator=(const Reference &) = delete;
    ~Reference()
    {
        if (m_object) m_object->Release();
    }
    T **Out() noexcept { return &m_object; }
    T *operator->() const noexcept { return m_object; }

private:
    T *m_object = nullptr;
};

// DllInstall runs on the installer's thread. COM is normally initialised there already; when
// it is not (a tool that calls DllInstall bare), the plugin joins the multi-threaded
// apartment for the duration of the call. A thread already in a single-threaded apartment
// (RPC_E_CHANGED_MODE) serves the call as well, and is not left.
class Apartment {
public:
    Apartment() noexcept : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    Apartment(const Apartment &) = delete;
    Apartment &operator=(const Apartment &) = delete;
    ~Apartment()
    {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }

private:
    HRESULT m_hr;
};

inline HRESULT SetText(IZRPBPluginRegistration *registration,
                       HRESULT (STDMETHODCALLTYPE IZRPBPluginRegistration::*set)(BSTR), const OLECHAR *value) noexcept
{
    if (!value) return S_OK;
    const Text text(value);
    return text.Failed() ? E_OUTOFMEMORY : (registration->*set)(text.Get());
}

inline HRESULT SetTextPair(IZRPBPluginRegistration *registration,
                           HRESULT (STDMETHODCALLTYPE IZRPBPluginRegistration::*set)(BSTR, BSTR), const OLECHAR *key,
                           const OLECHAR *value) noexcept
{
    const Text keyText(key);
    const Text valueText(value);
    if (keyText.Failed() || valueText.Failed()) return E_OUTOFMEMORY;
    return (registration->*set)(keyText.Get(), valueText.Get());
}

inline HRESULT WriteDescription(IZRPBPluginRegistration *registration, const PluginDescription &description) noexcept
{
    HRESULT hr = S_OK;
    if (FAILED(hr = SetText(registration, &IZRPBPluginRegistration::SetCompany, description.company))) return hr;
    if (FAILED(hr = SetText(registration, &IZRPBPluginRegistration::SetProduct, description.product))) return hr;
    if (FAILED(hr = SetText(registration, &IZRPBPluginRegistration::SetCopyright, description.copyright))) return hr;
    if (FAILED(hr = SetText(registration, &IZRPBPluginRegistration::SetVersion, description.version))) return hr;
    for (const LocalizedText &name : description.visibleNames)
        if (FAILED(hr = SetTextPair(registration, &IZRPBPluginRegistration::SetVisibleName, name.language, name.text)))
            return hr;
    for (const LocalizedText &text : description.descriptions)
        if (FAILED(hr = SetTextPair(registration, &IZRPBPluginRegistration::SetDescription, text.language, text.text)))
            return hr;
    if (description.sortOrder &&
        FAILED(hr = SetTextPair(registration, &IZRPBPluginRegistration::SetProperty, OLESTR("SortOrder"),
                                description.sortOrder)))
        return hr;
    // A description already in the catalogue (an earlier version of the plugin) is amended,
    // so interfaces it no longer implements have to go.
    if (FAILED(hr = registration->ClearInterfaces())) return hr;
    for (const IID &iid : description.interfaces)
        if (FAILED(hr = registration->AddInterface(iid))) return hr;
    return registration->Commit();
}

inline HRESULT CreateService(Reference<IZRPBRegistration> &service) noexcept
{
    return CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBRegistration,
                            reinterpret_cast<void **>(service.Out()));
}

} // namespace detail

// Writes the whole description to the catalogue in one commit.
inline HRESULT RegisterPlugin(const PluginDescription &description) noexcept
{
    const detail::Apartment apartment;
    detail::Reference<IZRPBRegistration> service;
    HRESULT hr = detail::CreateService(service);
    if (FAILED(hr)) return hr;
    detail::Reference<IZRPBPluginRegistration> registration;
    hr = service->CreatePluginRegistration(description.plugin, description.category, registration.Out());
    if (FAILED(hr)) return hr;
    return detail::WriteDescription(registration.operator->(), description);
}

// S_FALSE when the catalogue held no description of the plugin.
inline HRESULT UnregisterPlugin(REFCLSID plugin, REFGUID category) noexcept
{
    const detail::Apartment apartment;
    detail::Reference<IZRPBRegistration> service;
    HRESULT hr = detail::CreateService(service);
    if (FAILED(hr)) return hr;
    return service->RemovePluginRegistration(plugin, category);
}

// The body of a DllInstall: install registers, uninstall removes. The command line is the
// module's own business and not looked at here.
inline HRESULT InstallPlugin(BOOL install, const PluginDescription &description) noexcept
{
    return install ? RegisterPlugin(description) : UnregisterPlugin(description.plugin, description.category);
}

} // namespace zrpb
