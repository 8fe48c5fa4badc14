// A client that knows only the public header and COM activation: it creates the service
// from the registered server and registers, lists and reads plugins, from a thread of the
// multithreaded apartment and from a single-threaded one (through the proxies on win32).
#include "tests/module/module_fixture.h"

#include "kit/bstr.h"
#include "kit/handles.h"

#include <ZRCollections.h>

#include <thread>

namespace moduletest {
namespace {

using kit::BString;
using kit::ComPtr;

// {7A0F2C11-5B3E-4D6A-9C21-0E8F4B6D2A10}, {7A0F2C11-5B3E-4D6A-9C21-0E8F4B6D2A11}
const GUID kPlugin = {0x7A0F2C11, 0x5B3E, 0x4D6A, {0x9C, 0x21, 0x0E, 0x8F, 0x4B, 0x6D, 0x2A, 0x10}};
const GUID kCategory = {0x7A0F2C11, 0x5B3E, 0x4D6A, {0x9C, 0x21, 0x0E, 0x8F, 0x4B, 0x6D, 0x2A, 0x11}};

class ActivationTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_EQ(server.registerServer(), S_OK);
        WString collectionsPath = folder + OLESTR("/") + Widen(ZRPB_COLLECTIONS_FILE);
        collections = LoadLibraryW(collectionsPath.c_str());
        ASSERT_NE(collections, nullptr);
        auto registerCollections = reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(
            reinterpret_cast<void *>(GetProcAddress(collections, "DllRegisterServer")));
        ASSERT_NE(registerCollections, nullptr);
        ASSERT_EQ(registerCollections(), S_OK);
    }
    void TearDown() override
    {
        if (collections) {
            auto unregisterCollections = reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(
                reinterpret_cast<void *>(GetProcAddress(collections, "DllUnregisterServer")));
            if (unregisterCollections) unregisterCollections();
        }
        ServerFixture::TearDown();
    }

    HMODULE collections = nullptr;
};

// What one client does, start to end; the result names the first failing step.
std::string RegisterListAndRead(DWORD apartment)
{
    const kit::Apartment entered = kit::EnterApartment(apartment);
    if (!entered) return "CoInitializeEx";
    {
        ComPtr<IZRPBRegistration> service;
        HRESULT hr = CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBRegistration,
                                      service.AsOut());
        if (FAILED(hr)) return "CoCreateInstance " + std::to_string(hr);
        ComPtr<IZRPBPluginRegistration> registration;
        if (FAILED(service->CreatePluginRegistration(kPlugin, kCategory, &registration))) return "Create";
        BString company(OLESTR("Zeta R\u00E9cords"));
        BString key(OLESTR("en")), name(OLESTR("Wave decoder"));
        if (FAILED(registration->SetCompany(company.Get())) || FAILED(registration->SetVisibleName(key.Get(), name.Get())) ||
            FAILED(registration->Commit()))
            return "Commit";
        registration.Reset();

        ComPtr<IZRPBPluginInfoEnumerator> items;
        if (FAILED(service->EnumeratePlugins(kCategory, &items))) return "Enumerate";
        VARIANT_BOOL more = VARIANT_FALSE;
        if (items->MoveNext(&more) != S_OK || more != VARIANT_TRUE) return "MoveNext";
        ComPtr<IZRPBPluginInfo> info;
        if (FAILED(items->GetCurrent(&info))) return "GetCurrent";
        BString read;
        if (FAILED(info->GetCompany(&read)) || read.Text() != company.Text()) return "GetCompany";
        ComPtr<IZRStringMap> names;
        if (FAILED(info->GetVisibleNames(&names))) return "GetVisibleNames";
        BString value, lookup(OLESTR("EN"));
        if (names->GetValue(lookup.Get(), &value) != S_OK || value.Text() != name.Text()) return "GetValue";
        if (items->MoveNext(&more) != S_OK || more != VARIANT_FALSE) return "end of list";
        if (service->RemovePluginRegistration(kPlugin, kCategory) != S_OK) return "Remove";
    }
    return "";
}

TEST_F(ActivationTest, AClientInTheMultithreadedApartmentRegistersListsAndReads)
{
    std::string failure;
    std::thread client([&] { failure = RegisterListAndRead(COINIT_MULTITHREADED); });
    client.join();
    EXPECT_EQ(failure, "");
}

TEST_F(ActivationTest, AClientInASingleThreadedApartmentRegistersListsAndReads)
{
    std::string failure;
    std::thread client([&] { failure = RegisterListAndRead(COINIT_APARTMENTTHREADED); });
    client.join();
    EXPECT_EQ(failure, "");
}

} // namespace
} // namespace moduletest
