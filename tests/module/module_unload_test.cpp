// The module and its watcher thread: Unadvise waits for a sink that is still inside Changed,
// however long it takes there, and a host that lets go of everything while its sink is being
// called and then frees unused libraries, as many do in their idle loop, unloads the module
// only once the watcher thread has left it. The watcher is made to linger after it has let go
// of the module's count (a test seam of the module), the window in which an unload would pull
// the code from under it.
#include "tests/module/module_fixture.h"

#include <olectl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace moduletest {
namespace {

using kit::ComPtr;
using namespace std::chrono_literals;

// A sink of the multithreaded apartment, called on the watcher thread, that stays inside
// Changed until it is let go.
class BlockingSink : public DZRPBCatalogueEvents {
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
    STDMETHOD_(ULONG, AddRef)() override { return ++references; }
    STDMETHOD_(ULONG, Release)() override { return --references; }
    STDMETHOD(GetTypeInfoCount)(UINT *count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        ++calls;
        inside = true;
        while (!letGo) std::this_thread::sleep_for(1ms);
        inside = false;
        return S_OK;
    }

    std::atomic<ULONG> references{1};
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> letGo{false};
};

void SetLinger(const char *milliseconds)
{
#ifdef _WIN32
    _putenv_s("ZRPB_MODULE_THREAD_LINGER_MS", milliseconds);
#else
    setenv("ZRPB_MODULE_THREAD_LINGER_MS", milliseconds, 1);
#endif
}

template <class Done>
bool Within(std::chrono::milliseconds limit, Done done)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class ModuleUnloadTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_EQ(server.registerServer(), S_OK);
    }
    void TearDown() override
    {
        SetLinger("0");
        ServerFixture::TearDown();
    }
    void ReplaceCatalogue() const
    {
        const std::filesystem::path catalogue = std::filesystem::path(Narrow(modulePath)).replace_extension(".cfg");
        const std::filesystem::path written = catalogue.string() + ".new";
        std::ofstream(written) << "<XMLRegistry />\n";
        std::error_code failed;
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::filesystem::rename(written, catalogue, failed);
            if (!failed) return;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "cannot rename over the catalogue: " << failed.message();
    }
    void Advise(BlockingSink &sink, ComPtr<IConnectionPoint> &point, DWORD &cookie) const
    {
        ComPtr<IZRPBCatalogue> catalogue;
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(CoCreateInstance(CLSID_ZRPBCatalogue, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBCatalogue,
                                   catalogue.AsOut()),
                  S_OK);
        ASSERT_EQ(catalogue.QueryInterface(IID_IConnectionPointContainer, container), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(DIID_DZRPBCatalogueEvents, &point), S_OK);
        ASSERT_EQ(point->Advise(static_cast<DZRPBCatalogueEvents *>(&sink), &cookie), S_OK);
    }
};

TEST_F(ModuleUnloadTest, UnadviseWaitsForASinkThatStaysInsideChanged)
{
    BlockingSink sink;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    ASSERT_NO_FATAL_FAILURE(Advise(sink, point, cookie));
    ReplaceCatalogue();
    ASSERT_TRUE(Within(20s, [&] { return sink.inside.load(); }));
    std::atomic<bool> returned{false};
    std::thread unadvising([&] {
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
        returned = true;
    });
    // Longer than any guess of how long a call may take.
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(returned) << "Unadvise returned while the sink was still inside Changed";
    sink.letGo = true;
    unadvising.join();
    EXPECT_EQ(sink.calls.load(), 1);
    EXPECT_EQ(sink.references.load(), 1u) << "nobody holds the sink once Unadvise has returned";
}

TEST_F(ModuleUnloadTest, TheModuleUnloadsOnlyOnceItsWatcherHasLeftIt)
{
    SetLinger("300");
    BlockingSink sink;
    {
        ComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        ASSERT_NO_FATAL_FAILURE(Advise(sink, point, cookie));
        ReplaceCatalogue();
        ASSERT_TRUE(Within(20s, [&] { return sink.inside.load(); }));
        // Another thread unadvises and lets go of everything while the sink is being called.
        std::thread host([&] {
            EXPECT_EQ(point->Unadvise(cookie), S_OK);
            point = nullptr;
        });
        std::this_thread::sleep_for(50ms);
        sink.letGo = true;
        host.join();
    }
    // Nothing of the module is needed from here on: the fixture lets go of its own load too.
    auto *const canUnloadNow = server.canUnloadNow;
    server = ServerExports{};
    ASSERT_TRUE(Within(5s, [&] { return canUnloadNow() == S_OK; })) << "the watcher let go of its count";
    CoFreeUnusedLibrariesEx(0, 0);
    FreeLibrary(module);
    module = nullptr;
    EXPECT_NE(GetModuleHandleW(modulePath.c_str()), nullptr)
        << "unloaded while the watcher thread, lingering, still runs in it";
    EXPECT_TRUE(Within(5s, [&] {
        CoFreeUnusedLibrariesEx(0, 0);
        return GetModuleHandleW(modulePath.c_str()) == nullptr;
    })) << "the module goes once its watcher has ended";
    // The process goes on: the module loads and serves again.
    kit::ModuleHandle again(LoadLibraryW(modulePath.c_str()));
    ASSERT_TRUE(again.IsValid());
    server.unregisterServer = kit::ModuleExport<HRESULT(STDAPICALLTYPE *)()>(again.Get(), "DllUnregisterServer");
    EXPECT_EQ(server.unregisterServer(), S_OK);
    server = ServerExports{};
}

} // namespace
} // namespace moduletest
