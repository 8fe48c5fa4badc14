// Many threads at once: on one service object and on one each, committing, listing and
// removing in the same catalogue. Nothing committed may be lost, and every listing must be
// a consistent, sorted view.
#include "registration_fixture.h"

#include "store/registry_store.h"

#include <atomic>
#include <set>
#include <thread>

namespace regtest {
namespace {

using ConcurrencyTest = RegistrationTest;

constexpr unsigned Threads = 8;
constexpr unsigned PluginsPerThread = 6;

unsigned PluginNumber(unsigned thread, unsigned i) { return 100 + thread * PluginsPerThread + i; }

// Registers this thread's plugins in category 1, listing the category after each commit, and
// removes the odd ones again. Returns false when a step failed.
bool Work(IZRPBRegistration *service, unsigned thread)
{
    const Apartment apartment;
    bool ok = true;
    for (unsigned i = 0; i < PluginsPerThread; ++i) {
        const unsigned n = PluginNumber(thread, i);
        kit::ComPtr<IZRPBPluginRegistration> registration;
        ok &= service->CreatePluginRegistration(Plugin(n), Category(1), &registration) == S_OK;
        if (!registration) return false;
        const std::string company = "company " + std::to_string(n);
        const std::string order = std::to_string(static_cast<int>(n % 7) - 3);
        ok &= registration->SetCompany(Text(company.c_str()).Get()) == S_OK;
        ok &= registration->SetProperty(Text("SortOrder").Get(), Text(order.c_str()).Get()) == S_OK;
        ok &= registration->AddInterface(Category(n)) == S_OK;
        ok &= registration->Commit() == S_OK;

        kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator;
        ok &= service->EnumeratePlugins(Category(1), &enumerator) == S_OK;
        if (!enumerator) return false;
        LONG previous = -2147483647 - 1;
        bool seenOwn = false;
        for (const auto &item : Drain(enumerator.Get())) {
            const LONG current = SortOrderOf(item.Get());
            ok &= previous <= current;
            previous = current;
            GUID plugin;
            ok &= item->GetPluginClsid(&plugin) == S_OK;
            seenOwn |= IsEqualGUID(plugin, Plugin(n)) != 0;
        }
        ok &= seenOwn; // a thread reads its own commit at once
    }
    for (unsigned i = 1; i < PluginsPerThread; i += 2)
        ok &= service->RemovePluginRegistration(Plugin(PluginNumber(thread, i)), Category(1)) == S_OK;
    return ok;
}

template <class ServiceFor>
void RunThreads(ServiceFor serviceFor)
{
    std::atomic<unsigned> failures{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            if (!Work(serviceFor(t), t)) ++failures;
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(0u, failures.load());
}

// What the file holds once all threads are done: exactly the even plugins of every thread.
void ExpectEveryEvenPluginStored(IZRPBRegistration *service)
{
    ReleaseRegistryCache();
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator;
    ASSERT_EQ(S_OK, service->EnumeratePlugins(Category(1), &enumerator));
    std::set<std::string> stored;
    for (const auto &item : Drain(enumerator.Get())) {
        stored.insert(PluginTextOf(item.Get()));
        GUID plugin;
        ASSERT_EQ(S_OK, item->GetPluginClsid(&plugin));
        const unsigned n = plugin.Data1 - Plugin(0).Data1;
        EXPECT_EQ("company " + std::to_string(n), CompanyOf(item.Get()));
        EXPECT_EQ(std::vector<std::string>{GuidText(Category(n))}, InterfacesOf(item.Get()));
    }
    std::set<std::string> expected;
    for (unsigned t = 0; t < Threads; ++t)
        for (unsigned i = 0; i < PluginsPerThread; i += 2) expected.insert(GuidText(Plugin(PluginNumber(t, i))));
    EXPECT_EQ(expected, stored);
}

TEST_F(ConcurrencyTest, ManyThreadsOnOneServiceObject)
{
    IZRPBRegistration *shared = m_service.Get();
    RunThreads([shared](unsigned) { return shared; });
    ExpectEveryEvenPluginStored(m_service.Get());
}

TEST_F(ConcurrencyTest, ManyThreadsWithAServiceObjectEach)
{
    std::vector<kit::ComPtr<IZRPBRegistration>> services;
    for (unsigned t = 0; t < Threads; ++t) services.push_back(NewService());
    RunThreads([&services](unsigned t) { return services[t].Get(); });
    ExpectEveryEvenPluginStored(m_service.Get());
}

// A description object guards itself, so a client may share one between threads.
TEST_F(ConcurrencyTest, ManyThreadsOnOneDescriptionObject)
{
    kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
    ASSERT_TRUE(registration);
    kit::ComPtr<IZRPBPluginInfo> info = InfoOf(registration.Get());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            const Apartment apartment;
            for (unsigned i = 0; i < 50; ++i) {
                const std::string name = "p" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_EQ(S_OK, registration->SetProperty(Text(name.c_str()).Get(), Text("v").Get()));
                EXPECT_EQ(S_OK, registration->AddInterface(Plugin(1000 + t * 50 + i)));
                EXPECT_EQ(0x7FFFFFFF, SortOrderOf(info.Get()));
                if (i % 10 == 0) {
                    EXPECT_FALSE(PropertiesOf(info.Get()).empty());
                }
            }
        });
    for (std::thread &thread : threads) thread.join();
    ASSERT_EQ(S_OK, registration->Commit());
    ReleaseRegistryCache();
    const auto items = Enumerate(Category(1));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(Threads * 50, PropertiesOf(items[0].Get()).size());
    EXPECT_EQ(Threads * 50, InterfacesOf(items[0].Get()).size());
}

} // namespace
} // namespace regtest
