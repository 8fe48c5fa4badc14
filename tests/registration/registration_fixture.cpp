#include "registration_fixture.h"
#include "strict_xml.h"

#include "kit/com_object.h"
#include "kit/text_conversion.h"
#include "registration/registration_service.h"
#include "store/registry_location.h"
#include "store/registry_store.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

namespace regtest {

std::string Utf8(const OLECHAR *text, size_t length) { return kit::ToMultiByte(text, length, CP_UTF8); }

std::string Utf8(BSTR text) { return text ? Utf8(text, SysStringLen(text)) : std::string(); }
std::string Utf8(const kit::WString &text) { return Utf8(text.data(), text.size()); }

kit::BString Text(const char *ascii)
{
    kit::WString wide;
    for (const char *p = ascii; *p; ++p) wide += static_cast<WCHAR>(static_cast<unsigned char>(*p));
    return kit::BString(wide);
}

std::string GuidText(const GUID &guid)
{
    OLECHAR text[40] = {};
    EXPECT_EQ(39, StringFromGUID2(guid, text, 40));
    return Utf8(text, 38);
}

GUID Plugin(unsigned n) { return {0x5A000000u + n, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}}; }
GUID Category(unsigned n) { return {0xC0000000u + n, 0x7777, 0x4888, {0x99, 0x99, 0xAA, 0xAA, 0xBB, 0xBB, 0xCC, 0xCC}}; }

GUID MakeGuid(unsigned long data1, unsigned short data2, unsigned short data3, unsigned char data4First,
              unsigned char data4Last)
{
    return {static_cast<decltype(GUID::Data1)>(data1), data2, data3, {data4First, 0, 0, 0, 0, 0, 0, data4Last}};
}

Apartment::Apartment() : m_apartment(kit::EnterApartment(COINIT_MULTITHREADED)) {}

kit::ComPtr<IZRPBRegistration> NewService()
{
    CComObject<CZRPBRegistration> *service = nullptr;
    EXPECT_EQ(S_OK, CComObject<CZRPBRegistration>::CreateInstance(&service));
    kit::ComPtr<IZRPBRegistration> held(service);
    return held;
}

kit::ComPtr<IZRPBPluginInfo> InfoOf(IUnknown *object)
{
    kit::ComPtr<IZRPBPluginInfo> info;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IZRPBPluginInfo, info.AsOut()));
    return info;
}

namespace {

template <class Getter>
std::string TextOf(IZRPBPluginInfo *info, Getter getter)
{
    kit::BString text;
    EXPECT_EQ(S_OK, (info->*getter)(&text));
    EXPECT_FALSE(text.IsNull()) << "a loaded description has no null texts";
    return Utf8(text.Get());
}

template <class Getter>
std::vector<std::pair<std::string, std::string>> MapOf(IZRPBPluginInfo *info, Getter getter)
{
    kit::ComPtr<IZRStringMap> map;
    EXPECT_EQ(S_OK, (info->*getter)(&map));
    if (!map) return {};
    return MapEntries(map.Get());
}

} // namespace

std::string CompanyOf(IZRPBPluginInfo *info) { return TextOf(info, &IZRPBPluginInfo::GetCompany); }
std::string ProductOf(IZRPBPluginInfo *info) { return TextOf(info, &IZRPBPluginInfo::GetProduct); }
std::string PluginTextOf(IZRPBPluginInfo *info) { return TextOf(info, &IZRPBPluginInfo::GetPluginClsidStr); }

LONG SortOrderOf(IZRPBPluginInfo *info)
{
    LONG order = 0;
    EXPECT_EQ(S_OK, info->GetSortOrder(&order));
    return order;
}

std::vector<std::pair<std::string, std::string>> VisibleNamesOf(IZRPBPluginInfo *info)
{
    return MapOf(info, &IZRPBPluginInfo::GetVisibleNames);
}
std::vector<std::pair<std::string, std::string>> DescriptionsOf(IZRPBPluginInfo *info)
{
    return MapOf(info, &IZRPBPluginInfo::GetDescriptions);
}
std::vector<std::pair<std::string, std::string>> PropertiesOf(IZRPBPluginInfo *info)
{
    return MapOf(info, &IZRPBPluginInfo::GetProperties);
}

std::vector<std::string> InterfacesOf(IZRPBPluginInfo *info)
{
    kit::ComPtr<IZRStringList> list;
    EXPECT_EQ(S_OK, info->GetInterfaces(&list));
    if (!list) return {};
    return ListItems(list.Get());
}

std::vector<kit::ComPtr<IZRPBPluginInfo>> Drain(IZRPBPluginInfoEnumerator *enumerator)
{
    std::vector<kit::ComPtr<IZRPBPluginInfo>> items;
    VARIANT_BOOL more = VARIANT_FALSE;
    while (SUCCEEDED(enumerator->MoveNext(&more)) && more == VARIANT_TRUE) {
        kit::ComPtr<IZRPBPluginInfo> item;
        EXPECT_EQ(S_OK, enumerator->GetCurrent(&item));
        items.push_back(item);
    }
    return items;
}

std::string Fixture(const char *name)
{
    std::ifstream in(std::filesystem::path(ZRPB_REGISTRATION_TEST_DATA) / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << "missing fixture " << name;
    return bytes.str();
}

void RegistrationTest::SetUp()
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    std::ostringstream name;
    name << "zrpb-registration-" << std::hex << random() << "-" << counter++;
    m_folder = std::filesystem::temp_directory_path() / name.str();
    std::filesystem::create_directories(m_folder);
    m_catalogue = m_folder / "ZRPluginBase.cfg";
    const std::u16string units = m_catalogue.u16string();
    SetRegistryPathForTesting(kit::WString(units.begin(), units.end()));
    ReleaseRegistryCache();
    m_collections.emplace();
    m_service = NewService();
    ASSERT_TRUE(m_service);
}

void RegistrationTest::TearDown()
{
    // Whatever the interfaces were given, what they wrote is XML that every reader reads.
    if (!m_writtenByHand && CatalogueExists()) {
        EXPECT_EQ(FirstNonXmlCharacter(CatalogueBytes()), "");
    }
    m_service.Reset();
    m_collections.reset();
    SetRegistryPathForTesting(kit::WString());
    ReleaseRegistryCache();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

kit::ComPtr<IZRPBPluginRegistration> RegistrationTest::Open(const GUID &plugin, const GUID &category)
{
    kit::ComPtr<IZRPBPluginRegistration> registration;
    EXPECT_EQ(S_OK, m_service->CreatePluginRegistration(plugin, category, &registration));
    EXPECT_TRUE(registration);
    return registration;
}

std::vector<kit::ComPtr<IZRPBPluginInfo>> RegistrationTest::Enumerate(const GUID &category)
{
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator;
    EXPECT_EQ(S_OK, m_service->EnumeratePlugins(category, &enumerator));
    if (!enumerator) return {};
    return Drain(enumerator.Get());
}

void RegistrationTest::Register(const GUID &plugin, const GUID &category, const char *company, const char *sortOrder)
{
    kit::ComPtr<IZRPBPluginRegistration> registration = Open(plugin, category);
    ASSERT_TRUE(registration);
    ASSERT_EQ(S_OK, registration->SetCompany(Text(company).Get()));
    if (sortOrder) {
        ASSERT_EQ(S_OK, registration->SetProperty(Text("SortOrder").Get(), Text(sortOrder).Get()));
    }
    ASSERT_EQ(S_OK, registration->Commit());
}

std::string RegistrationTest::CatalogueBytes() const
{
    std::ifstream in(m_catalogue, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void RegistrationTest::WriteCatalogue(const std::string &bytes) const
{
    std::ofstream out(m_catalogue, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
    out.close();
    m_writtenByHand = true;
    ForgetCachedCatalogue();
}

bool RegistrationTest::CatalogueExists() const { return std::filesystem::exists(m_catalogue); }

void RegistrationTest::ForgetCachedCatalogue() { ReleaseRegistryCache(); }

} // namespace regtest
