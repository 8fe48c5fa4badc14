#include "store_test_support.h"

#include "kit/text_conversion.h"
#include "store/registry_store.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

namespace storetest {

kit::WString W(const char16_t *text) { return kit::WString(text, text + std::char_traits<char16_t>::length(text)); }

kit::WString Wide(const std::filesystem::path &path)
{
    std::u16string units = path.u16string();
    return kit::WString(units.begin(), units.end());
}

std::string Narrow(const kit::WString &text) { return kit::ToUtf8(text); }

std::string ReadBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string Fixture(const char *name)
{
    std::filesystem::path path = std::filesystem::path(ZRPB_STORE_TEST_DATA) / name;
    std::string bytes = ReadBytes(path);
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << path;
    return bytes;
}

std::vector<std::string> FolderEntries(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void StoreTest::SetUp()
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    std::ostringstream name;
    name << "zrpb-store-" << std::hex << random() << "-" << counter++;
    m_folder = std::filesystem::temp_directory_path() / name.str();
    std::filesystem::create_directories(m_folder);
    m_catalogue = m_folder / "ZRPluginBase.cfg";
    m_path = Wide(m_catalogue);
    ReleaseRegistryCache();
}

void StoreTest::TearDown()
{
    ReleaseRegistryCache();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

} // namespace storetest
