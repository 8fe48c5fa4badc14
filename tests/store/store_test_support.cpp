#include "store_test_support.h"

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

std::string Narrow(const kit::WString &text)
{
    std::u16string units(text.begin(), text.end());
    std::string utf8;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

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
