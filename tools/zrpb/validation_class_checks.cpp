// Levels 3 to 5: the class object, CreateInstance and the object's QueryInterface and
// reference counts, each against what COM's rules and the plugin's description ask.
#include "tools/zrpb/validation_context.h"

#include "tools/zrpb/guid_text.h"

#include "kit/com_ptr.h"

namespace zrpb {

namespace {

// No class or interface has these: what an unknown CLSID and an unknown IID are asked as.
const GUID UnknownGuid = {0x5E1F0C2Du, 0x7A3Bu, 0x4C9Eu, {0x9D, 0x1F, 0x6B, 0x2A, 0x8E, 0x47, 0xC3, 0x15}};

// What an out pointer holds before a call, so that a call that fails and leaves it alone is
// told from one that sets it to null.
void *const Untouched = reinterpret_cast<void *>(static_cast<intptr_t>(0x5EEDF00D));

// An outer unknown for the aggregation checks: it answers only IUnknown and counts nothing.
struct OuterUnknown final : IUnknown {
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = IsEqualIID(iid, IID_IUnknown) ? static_cast<IUnknown *>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

kit::ComPtr<IClassFactory> FactoryOf(const ValidationContext &context, const ValidatedPlugin &plugin)
{
    kit::ComPtr<IClassFactory> factory;
    context.getClassObject(plugin.id, IID_IClassFactory, factory.AsOut());
    return factory;
}

// A pointer a call handed out although it failed is not released: it may point anywhere.
std::string CreateFault(HRESULT hr, void *out, const char *call)
{
    if (SUCCEEDED(hr)) return {};
    if (out == Untouched) return std::string(call) + " failed with " + Hex(hr) + " and left its out pointer as it was";
    if (out) return std::string(call) + " failed with " + Hex(hr) + " but handed out a pointer";
    return {};
}

void ReleaseIfAny(HRESULT hr, void *out)
{
    if (SUCCEEDED(hr) && out && out != Untouched) static_cast<IUnknown *>(out)->Release();
}

} // namespace

void RunUnknownClassCheck(const ValidationContext &context, ResultSink &results)
{
    results.Begin("unknown-class");
    void *out = Untouched;
    const HRESULT hr = context.getClassObject(UnknownGuid, IID_IClassFactory, &out);
    std::string fault;
    if (SUCCEEDED(hr)) fault = "DllGetClassObject answered " + Hex(hr) + " for an unknown class";
    else if (hr != CLASS_E_CLASSNOTAVAILABLE)
        fault = "DllGetClassObject answered " + Hex(hr) + " for an unknown class, not CLASS_E_CLASSNOTAVAILABLE";
    else if (out) fault = "DllGetClassObject refused an unknown class but did not set its out pointer to null";
    ReleaseIfAny(hr, out);
    results.Verdict("unknown-class", {}, fault);
}

void RunClassObjectCheck(const ValidationContext &context, const ValidatedPlugin &plugin, ResultSink &results)
{
    results.Begin("class-object");
    void *out = nullptr;
    const HRESULT hr = context.getClassObject(plugin.id, IID_IClassFactory, &out);
    ReleaseIfAny(hr, out);
    results.Verdict("class-object", plugin.clsid,
                    SUCCEEDED(hr) && out ? "" : "DllGetClassObject answered " + Hex(hr) + " for IClassFactory");
}

void RunCreateChecks(const ValidationContext &context, const ValidatedPlugin &plugin, ResultSink &results)
{
    const kit::ComPtr<IClassFactory> factory = FactoryOf(context, plugin);
    if (!factory) return; // class-object has said why
    OuterUnknown outer;
    std::string failure;
    const auto keep = [&](const std::string &fault) {
        if (failure.empty()) failure = fault;
    };

    results.Begin("create-null-out");
    HRESULT hr = factory->CreateInstance(nullptr, IID_IUnknown, nullptr);
    results.Verdict("create-null-out", plugin.clsid, SUCCEEDED(hr) ? "CreateInstance accepted a null out pointer" : "");

    results.Begin("create-outer");
    const IID &asked = plugin.interfaces.empty() ? IID_IClassFactory : plugin.interfaces.front();
    void *out = Untouched;
    hr = factory->CreateInstance(&outer, asked, &out);
    keep(CreateFault(hr, out, "CreateInstance with an outer unknown"));
    results.Verdict("create-outer", plugin.clsid,
                    SUCCEEDED(hr) ? "CreateInstance with an outer unknown handed out " + GuidText(asked) + ", not IUnknown" : "");
    ReleaseIfAny(hr, out);

    results.Begin("create-aggregation");
    out = Untouched;
    hr = factory->CreateInstance(&outer, IID_IUnknown, &out);
    keep(CreateFault(hr, out, "CreateInstance with an outer unknown"));
    // A class that aggregates answers S_OK; one that does not must say so in the one way.
    results.Verdict("create-aggregation", plugin.clsid,
                    SUCCEEDED(hr) || hr == CLASS_E_NOAGGREGATION
                        ? ""
                        : "CreateInstance with an outer unknown answered " + Hex(hr) + ", not CLASS_E_NOAGGREGATION");
    ReleaseIfAny(hr, out);

    results.Begin("create-failure");
    out = Untouched;
    hr = factory->CreateInstance(nullptr, UnknownGuid, &out);
    if (SUCCEEDED(hr)) keep("CreateInstance answered " + Hex(hr) + " for an unknown interface");
    keep(CreateFault(hr, out, "CreateInstance for an unknown interface"));
    ReleaseIfAny(hr, out);
    results.Verdict("create-failure", plugin.clsid, failure);
}

void RunInterfaceChecks(const ValidationContext &context, const ValidatedPlugin &plugin, ResultSink &results)
{
    kit::ComPtr<IClassFactory> factory = FactoryOf(context, plugin);
    if (!factory) return;
    results.Begin("listed-interfaces");
    kit::ComPtr<IUnknown> object;
    HRESULT hr = factory->CreateInstance(nullptr, IID_IUnknown, object.AsOut());
    if (FAILED(hr) || !object) {
        results.Fail("listed-interfaces", plugin.clsid, "CreateInstance for IUnknown failed with " + Hex(hr));
        return;
    }
    std::vector<std::pair<IID, kit::ComPtr<IUnknown>>> answered = {{IID_IUnknown, object}};
    std::string missing;
    for (const IID &iid : plugin.interfaces) {
        kit::ComPtr<IUnknown> face;
        if (SUCCEEDED(object->QueryInterface(iid, face.AsOut())) && face) answered.emplace_back(iid, face);
        else missing += (missing.empty() ? "" : ", ") + GuidText(iid);
    }
    results.Verdict("listed-interfaces", plugin.clsid, missing.empty() ? "" : "does not answer " + missing);

    results.Begin("identity");
    std::string fault;
    for (auto &[iid, face] : answered) {
        kit::ComPtr<IUnknown> identity;
        face->QueryInterface(IID_IUnknown, identity.AsOut());
        if (identity.Get() != answered.front().second.Get() && fault.empty())
            fault = GuidText(iid) + " gives another IUnknown than the object's";
    }
    {
        // Compared against what the object's first IUnknown answers for IUnknown.
        kit::ComPtr<IUnknown> first;
        object->QueryInterface(IID_IUnknown, first.AsOut());
        if (first.Get() != object.Get() && fault.empty()) fault = "IUnknown asked for IUnknown gives another pointer";
    }
    results.Verdict("identity", plugin.clsid, fault);

    results.Begin("qi-rules");
    fault.clear();
    for (auto &[from, face] : answered)
        for (auto &[to, unused] : answered) {
            kit::ComPtr<IUnknown> reached;
            if ((FAILED(face->QueryInterface(to, reached.AsOut())) || !reached) && fault.empty())
                fault = GuidText(from) + " does not answer " + GuidText(to) + ", which the object answers";
        }
    results.Verdict("qi-rules", plugin.clsid, fault);

    results.Begin("unknown-interface");
    void *out = Untouched;
    hr = object->QueryInterface(UnknownGuid, &out);
    fault = hr != E_NOINTERFACE ? "QueryInterface answered " + Hex(hr) + " for an unknown interface, not E_NOINTERFACE"
            : out               ? "QueryInterface refused an unknown interface but did not set its out pointer to null"
                                : "";
    ReleaseIfAny(hr, out);
    results.Verdict("unknown-interface", plugin.clsid, fault);

    results.Begin("null-out");
    hr = object->QueryInterface(IID_IUnknown, nullptr);
    results.Verdict("null-out", plugin.clsid, hr == E_POINTER ? "" : "QueryInterface answered " + Hex(hr) + " for a null out pointer");

    if (!context.canUnloadNow) return;
    results.Begin("unload-while-alive");
    fault = context.canUnloadNow() == S_OK ? "DllCanUnloadNow says S_OK while an object is alive" : "";
    answered.clear();
    object.Reset();
    factory->LockServer(TRUE);
    factory.Reset();
    if (context.canUnloadNow() == S_OK && fault.empty()) fault = "DllCanUnloadNow says S_OK while the server is locked";
    factory = FactoryOf(context, plugin);
    if (factory) factory->LockServer(FALSE);
    factory.Reset();
    results.Verdict("unload-while-alive", plugin.clsid, fault);

    results.Begin("unload-after-release");
    hr = context.canUnloadNow();
    results.Verdict("unload-after-release", plugin.clsid,
                    hr == S_OK ? "" : "DllCanUnloadNow says " + Hex(hr) + " after the last release");
}

} // namespace zrpb
