// The registration tests' world: a scratch catalogue for each test, the stand-in collection
// components registered, a service object created directly, and helpers that read results
// back through the interfaces.
#pragma once

#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/handles.h"
#include "kit/platform.h"
#include "string_collections.h"

#include <ZRPluginBase.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace regtest {

// UTF-8 for assertions; a null BSTR reads as "".
std::string Utf8(const OLECHAR *text, size_t length);
std::string Utf8(BSTR text);
std::string Utf8(const kit::WString &text);
kit::BString Text(const char *ascii);

std::string GuidText(const GUID &guid);

// Distinct identifiers of the tests' plugins and categories.
GUID Plugin(unsigned n);
GUID Category(unsigned n);
// An interface id whose fields are given, for the ordering cases.
GUID MakeGuid(unsigned long data1, unsigned short data2, unsigned short data3, unsigned char data4First,
              unsigned char data4Last);

// Enters the multithreaded apartment for the scope (each test thread needs one).
class Apartment {
public:
    Apartment();

private:
    kit::Apartment m_apartment;
};

kit::ComPtr<IZRPBRegistration> NewService();
kit::ComPtr<IZRPBPluginInfo> InfoOf(IUnknown *object);

// The reading face's texts.
std::string CompanyOf(IZRPBPluginInfo *info);
std::string ProductOf(IZRPBPluginInfo *info);
std::string PluginTextOf(IZRPBPluginInfo *info);
LONG SortOrderOf(IZRPBPluginInfo *info);
std::vector<std::pair<std::string, std::string>> VisibleNamesOf(IZRPBPluginInfo *info);
std::vector<std::pair<std::string, std::string>> DescriptionsOf(IZRPBPluginInfo *info);
std::vector<std::pair<std::string, std::string>> PropertiesOf(IZRPBPluginInfo *info);
std::vector<std::string> InterfacesOf(IZRPBPluginInfo *info);

// Walks an enumerator to its end.
std::vector<kit::ComPtr<IZRPBPluginInfo>> Drain(IZRPBPluginInfoEnumerator *enumerator);

// A file of tests/registration/data.
std::string Fixture(const char *name);

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    kit::ComPtr<IZRPBPluginRegistration> Open(const GUID &plugin, const GUID &category);
    std::vector<kit::ComPtr<IZRPBPluginInfo>> Enumerate(const GUID &category);
    // Registers plugin with company and, unless null, the property SortOrder.
    void Register(const GUID &plugin, const GUID &category, const char *company, const char *sortOrder = nullptr);

    // "" while there is no file.
    std::string CatalogueBytes() const;
    void WriteCatalogue(const std::string &bytes) const;
    bool CatalogueExists() const;
    // What another process would see: the next access reads the file.
    static void ForgetCachedCatalogue();

    Apartment m_apartment;
    std::filesystem::path m_folder;
    std::filesystem::path m_catalogue;
    kit::ComPtr<IZRPBRegistration> m_service;
    std::optional<RegisteredCollections> m_collections;
    // Whether the test wrote the catalogue by hand: then it may hold what the interfaces refuse.
    mutable bool m_writtenByHand = false;
};

} // namespace regtest
