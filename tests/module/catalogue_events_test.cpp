// The catalogue class's events, as a client with a message loop sees them: a sink advised
// from a single-threaded apartment hears of a replacement of the catalogue file once, in its
// own apartment (through the proxies on win32; posix has no marshalling and calls it on the
// watcher thread), and nothing after Unadvise.
#include "tests/module/module_fixture.h"

#include <olectl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace moduletest {
namespace {

using kit::ComPtr;

class ChangeSink : public DZRPBCatalogueEvents {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDispatch) &&
            !IsEqualGUID(iid, DIID_DZRPBCatalogueEvents))
            return E_NOINTERFACE;
        *out = static_cast<DZRPBCatalogueEvents *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_references; }
    STDMETHOD_(ULONG, Release)() override { return --m_references; }
    STDMETHOD(GetTypeInfoCount)(UINT *count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS *parameters, VARIANT *, EXCEPINFO *, UINT *) override
    {
        if (id != 1 || !parameters || parameters->cArgs != 1 || parameters->rgvarg[0].vt != VT_BSTR)
            return DISP_E_MEMBERNOTFOUND;
        thread = GetCurrentThreadId();
        ++calls;
        if (IConnectionPoint *point = unadviseFrom.exchange(nullptr)) unadviseResult = point->Unadvise(unadviseCookie);
        return S_OK;
    }

    // The references others hold: none once every connection is gone and its calls returned.
    ULONG OthersReferences() const { return m_references - 1; }

    std::atomic<int> calls{0};
    std::atomic<DWORD> thread{0};
    // Set, the sink unadvises itself from inside Changed. On posix Changed comes on the watcher
    // thread, which sees these through nothing but the file system: they are atomic.
    std::atomic<IConnectionPoint *> unadviseFrom{nullptr};
    DWORD unadviseCookie = 0;
    std::atomic<HRESULT> unadviseResult{E_UNEXPECTED};

private:
    std::atomic<ULONG> m_references{1};
};

class CatalogueEventsTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_EQ(server.registerServer(), S_OK);
    }

    // A replacement by rename, as any writer makes one.
    void ReplaceCatalogue(const char *key) const
    {
        const std::filesystem::path catalogue = std::filesystem::path(Narrow(modulePath)).replace_extension(".cfg");
        const std::filesystem::path written = catalogue.string() + ".new";
        std::ofstream(written) << "<XMLRegistry><Keys><Key Id=\"" << key << "\" /></Keys></XMLRegistry>\n";
        // Under Wine a rename over a file another thread has open (the watcher looking at its
        // stamp) is refused for that moment, as the module's writers know: tried again.
        std::error_code failed;
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::filesystem::rename(written, catalogue, failed);
            if (!failed) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "cannot rename over the catalogue: " << failed.message();
    }
};

// Runs the thread's message loop (win32) until done() or the time is up.
template <class Done>
void PumpUntil(Done done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
#ifdef _WIN32
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_F(CatalogueEventsTest, ASinkInASingleThreadedApartmentHearsEachChangeThereAndNothingAfterUnadvise)
{
    std::string failure = "did not run";
    ChangeSink sink;
    DWORD apartmentThread = 0;
    std::thread client([&] {
        const kit::Apartment entered = kit::EnterApartment(COINIT_APARTMENTTHREADED);
        apartmentThread = GetCurrentThreadId();
        ComPtr<IZRPBCatalogue> catalogue;
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        if (FAILED(CoCreateInstance(CLSID_ZRPBCatalogue, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBCatalogue,
                                    catalogue.AsOut())) ||
            FAILED(catalogue.QueryInterface(IID_IConnectionPointContainer, container)))
            return;
        if (container->FindConnectionPoint(IID_IZRPBCatalogue, &point) != CONNECT_E_NOCONNECTION) {
            failure = "a point for another interface";
            return;
        }
        if (FAILED(container->FindConnectionPoint(DIID_DZRPBCatalogueEvents, &point)) ||
            FAILED(point->Advise(static_cast<DZRPBCatalogueEvents *>(&sink), &cookie))) {
            failure = "Advise";
            return;
        }
        ReplaceCatalogue("First");
        PumpUntil([&] { return sink.calls > 0; }, std::chrono::seconds(20));
        // A second call for the same change would come within the quiet time.
        PumpUntil([] { return false; }, std::chrono::milliseconds(300));
        if (sink.calls != 1) {
            failure = "calls after one change: " + std::to_string(sink.calls.load());
            return;
        }
        if (point->Unadvise(cookie) != S_OK || point->Unadvise(cookie) != CONNECT_E_NOCONNECTION) {
            failure = "Unadvise";
            return;
        }
        ReplaceCatalogue("Second");
        PumpUntil([] { return false; }, std::chrono::milliseconds(500));
        failure = sink.calls != 1 ? "a call after Unadvise"
                  : sink.OthersReferences() != 0 ? "the sink is still held after Unadvise" : "";
    });
    client.join();
    EXPECT_EQ(failure, "");
#ifdef _WIN32
    EXPECT_EQ(sink.thread.load(), apartmentThread) << "Changed runs in the sink's apartment";
#else
    EXPECT_NE(sink.thread.load(), apartmentThread) << "no marshalling here: the watcher thread calls";
#endif
}

TEST_F(CatalogueEventsTest, ASinkInASingleThreadedApartmentHearsEveryChange)
{
    std::string failure = "did not run";
    ChangeSink sink;
    std::thread client([&] {
        const kit::Apartment entered = kit::EnterApartment(COINIT_APARTMENTTHREADED);
        ComPtr<IZRPBCatalogue> catalogue;
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        if (FAILED(CoCreateInstance(CLSID_ZRPBCatalogue, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBCatalogue,
                                    catalogue.AsOut())) ||
            FAILED(catalogue.QueryInterface(IID_IConnectionPointContainer, container)) ||
            FAILED(container->FindConnectionPoint(DIID_DZRPBCatalogueEvents, &point)) ||
            FAILED(point->Advise(static_cast<DZRPBCatalogueEvents *>(&sink), &cookie))) {
            failure = "Advise";
            return;
        }
        const char *keys[] = {"First", "Second", "Third"};
        for (int change = 0; change < 3; ++change) {
            ReplaceCatalogue(keys[change]);
            PumpUntil([&] { return sink.calls > change; }, std::chrono::seconds(20));
        }
        failure = sink.calls != 3 ? "calls after three changes: " + std::to_string(sink.calls.load())
                  : point->Unadvise(cookie) != S_OK ? "Unadvise"
                  : sink.OthersReferences() != 0 ? "the sink is still held after Unadvise" : "";
    });
    client.join();
    EXPECT_EQ(failure, "");
}

TEST_F(CatalogueEventsTest, ASinkMayUnadviseFromInsideChanged)
{
    std::string failure = "did not run";
    ChangeSink sink;
    std::thread client([&] {
        const kit::Apartment entered = kit::EnterApartment(COINIT_APARTMENTTHREADED);
        ComPtr<IZRPBCatalogue> catalogue;
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (FAILED(CoCreateInstance(CLSID_ZRPBCatalogue, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBCatalogue,
                                    catalogue.AsOut())) ||
            FAILED(catalogue.QueryInterface(IID_IConnectionPointContainer, container)) ||
            FAILED(container->FindConnectionPoint(DIID_DZRPBCatalogueEvents, &point)) ||
            FAILED(point->Advise(static_cast<DZRPBCatalogueEvents *>(&sink), &sink.unadviseCookie))) {
            failure = "Advise";
            return;
        }
        sink.unadviseFrom = point.Get();
        ReplaceCatalogue("First");
        PumpUntil([&] { return sink.calls > 0; }, std::chrono::seconds(20));
        ReplaceCatalogue("Second");
        // The call that unadvised returns through the watcher, which then lets go of the sink.
        PumpUntil([&] { return sink.OthersReferences() == 0; }, std::chrono::seconds(5));
        PumpUntil([] { return false; }, std::chrono::milliseconds(500));
        failure = sink.calls != 1 ? "calls: " + std::to_string(sink.calls.load())
                  : sink.OthersReferences() != 0 ? "the sink is still held after Unadvise"
                  : sink.unadviseResult != S_OK ? "Unadvise inside Changed: " + std::to_string(sink.unadviseResult.load())
                                                : "";
    });
    client.join();
    EXPECT_EQ(failure, "");
}

} // namespace
} // namespace moduletest
