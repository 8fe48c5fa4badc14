// A plugin module with one fault, chosen by BROKEN_FAULT when it is built (one module per
// fault, tests/e2e/CMakeLists.txt): everything else of it is a sound in-process server of one
// plugin with two interfaces, built with the SDK as the example plugins are. Each module has a
// CLSID of its own (the fault's number in the first field), so that they install side by side.
#include "tests/e2e/broken/broken_faults.h"

#include <zrpb/server.h>

namespace {

using broken::Fault;

constexpr Fault TheFault = Fault::BROKEN_FAULT;
constexpr bool Has(Fault fault) { return TheFault == fault; }

zrpb::ServerCount g_server;

// A plugin whose module registers a new class at every install, and so serves a range.
LONG g_installs = 0;

CLSID PluginClass()
{
    CLSID clsid = broken::ClassOf(TheFault);
    if (Has(Fault::NewClassEachInstall)) clsid.Data1 += 0x100 + static_cast<unsigned long>(InterlockedIncrement(&g_installs));
    return clsid;
}

[[maybe_unused]] bool Serves(REFCLSID clsid)
{
    CLSID base = broken::ClassOf(TheFault);
    if (!Has(Fault::NewClassEachInstall)) return IsEqualCLSID(clsid, base);
    CLSID other = clsid;
    other.Data1 = base.Data1;
    return IsEqualCLSID(other, base) && clsid.Data1 > base.Data1 + 0x100 && clsid.Data1 < base.Data1 + 0x200;
}

class Probe;

// The second interface of an object whose identity differs between its interfaces: a tear-off
// that answers IUnknown with itself.
class SplitFace : public broken::IProbeB {
public:
    explicit SplitFace(IUnknown *owner) noexcept : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, broken::IID_IProbeB)) {
            *out = static_cast<broken::IProbeB *>(this);
            AddRef();
            return S_OK;
        }
        return m_owner->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }
    STDMETHODIMP B() override { return S_OK; }

private:
    IUnknown *m_owner;
};

class Probe : public zrpb::Object<zrpb::Implements<broken::IProbeA, broken::IID_IProbeA>,
                                  zrpb::Implements<broken::IProbeB, broken::IID_IProbeB>> {
public:
    explicit Probe(zrpb::ServerCount &server) noexcept : Object(server), m_split(static_cast<broken::IProbeA *>(this)) {}

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (out && IsEqualIID(iid, broken::IID_IProbeB)) {
            if (Has(Fault::ListedNotAnswered)) {
                *out = nullptr;
                return E_NOINTERFACE;
            }
            if (Has(Fault::SplitIdentity)) {
                *out = static_cast<broken::IProbeB *>(&m_split);
                AddRef();
                return S_OK;
            }
        }
        return Object::QueryInterface(iid, out);
    }
    STDMETHODIMP A() override { return S_OK; }
    STDMETHODIMP B() override { return S_OK; }

private:
    SplitFace m_split;
};

class Factory : public zrpb::ClassFactory<Probe> {
public:
    using ClassFactory::ClassFactory;
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **out) override
    {
        const HRESULT hr = ClassFactory::CreateInstance(outer, iid, out);
        if (Has(Fault::PointerWithFailure) && hr == E_NOINTERFACE && !outer) {
            // Hands out an object that nobody will release.
            *out = static_cast<broken::IProbeA *>(new Probe(g_server));
        }
        if (Has(Fault::LeakedObject) && SUCCEEDED(hr)) static_cast<IUnknown *>(*out)->AddRef();
        return hr;
    }
};

HRESULT RegisterDescription(REFCLSID clsid)
{
    const zrpb::PluginDescription description = {
        clsid, broken::CATID_Broken, OLESTR("Broken Modules"), nullptr, nullptr, OLESTR("1.0"),
        {{OLESTR("EN"), OLESTR("Broken Plugin")}}, {}, nullptr, {broken::IID_IProbeA, broken::IID_IProbeB}};
    return zrpb::RegisterPlugin(description);
}

HRESULT WriteClassEntry(REFCLSID clsid)
{
    if (Has(Fault::ServedWithoutEntry)) return S_OK;
    const HRESULT hr = zrpb::RegisterServer(clsid, OLESTR("Both"));
    if (FAILED(hr) || !(Has(Fault::EntryNamesOtherFile) || Has(Fault::NoThreadingModel))) return hr;
    zrpb::detail::Key key;
    const std::basic_string<WCHAR> path = zrpb::detail::ClassKey(clsid) + OLESTR("\\InprocServer32");
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_SET_VALUE, key.Out()) != ERROR_SUCCESS) return E_FAIL;
    if (Has(Fault::NoThreadingModel)) return HRESULT_FROM_WIN32(static_cast<DWORD>(RegDeleteValueW(key.Get(), OLESTR("ThreadingModel"))));
    // The program that loaded the module: a file that exists, and not this module.
    WCHAR program[1024] = {};
    GetModuleFileNameW(nullptr, program, 1024);
    return zrpb::detail::SetString(key.Get(), nullptr, program);
}

} // namespace

#if !BROKEN_WITHOUT_CLASS_OBJECT
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Serves(clsid) && !Has(Fault::UnknownClassServed)) return CLASS_E_CLASSNOTAVAILABLE;
    Factory *factory = new Factory(g_server);
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}
#endif

STDAPI DllCanUnloadNow() { return Has(Fault::UnloadWhileAlive) ? S_OK : g_server.CanUnloadNow(); }

STDAPI DllInstall(BOOL install, LPCWSTR)
{
    const CLSID clsid = install || !Has(Fault::NewClassEachInstall) ? PluginClass() : broken::ClassOf(TheFault);
    if (!install) {
        if (Has(Fault::UninstallLeavesPlugin)) return S_OK;
        zrpb::UnregisterPlugin(clsid, broken::CATID_Broken);
        zrpb::UnregisterServer(clsid);
        return S_OK;
    }
    HRESULT hr = WriteClassEntry(clsid);
    if (SUCCEEDED(hr)) hr = RegisterDescription(clsid);
    return hr;
}
