// The module records beside the catalogue: their format read back as written, damaged files
// refused as a whole and kept aside, a missing file taken for no records.
#include "store/catalogue_file.h"
#include "store/module_record_file.h"

#include "store_test_support.h"

#include <gmock/gmock.h>

namespace {

using namespace storetest;

ModuleRecords Sample()
{
    ModuleRecords records;
    ModuleRecord first;
    first.path = "C:\\Plugins\\wav\tdecoder\n.dll"; // backslashes, a tab and a line feed
    first.size = 52000;
    first.modified = 134433542249711891ull;
    first.hash = 0xa4410a11b5c47295ull;
    first.when = 134433542270146893ull;
    first.outcome = 1;
    first.code = -2147024891;
    first.plugins = {{"{FBE76C38-ACC3-4906-838A-3BE11CCC2117}", "{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}"},
                     {"{63CF042E-F56A-4F9E-8538-DFC3ED229ED3}", "{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}"}};
    ModuleRecord second;
    second.path = "/opt/pl\xC3\xBCgins/crash.so";
    second.outcome = 4;
    second.code = 11;
    records.modules = {first, second};
    return records;
}

bool Same(const ModuleRecords &a, const ModuleRecords &b)
{
    return PrintModuleRecords(a) == PrintModuleRecords(b);
}

TEST(ModuleRecordsFormat, ReadsBackWhatItPrints)
{
    const ModuleRecords records = Sample();
    ModuleRecords read;
    size_t line = 0;
    ASSERT_TRUE(ParseModuleRecords(PrintModuleRecords(records), read, line));
    ASSERT_EQ(read.modules.size(), 2u);
    EXPECT_EQ(read.modules[0].path, records.modules[0].path);
    EXPECT_EQ(read.modules[0].plugins, records.modules[0].plugins);
    EXPECT_EQ(read.modules[1].code, 11);
    EXPECT_TRUE(Same(read, records));
}

TEST(ModuleRecordsFormat, AnyDamageRefusesTheWholeFile)
{
    const std::string good = PrintModuleRecords(Sample());
    const size_t end = good.rfind("end\t");
    std::string flipped = good;
    flipped[good.find("52000")] = '6'; // a size changed behind the checksum's back
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut before its end line", good.substr(0, end)},
        {"cut inside its end line", good.substr(0, good.size() - 3)},
        {"without the last line feed", good.substr(0, good.size() - 1)},
        {"a byte changed", flipped},
        {"another header", "ZRPluginBase module records 2" + good.substr(good.find('\n'))},
        {"bytes after the end line", good + "module\tx\t1\t2\t0000000000000000\t3\t0\t0\n"},
        {"a plugin before any module", "ZRPluginBase module records 1\nplugin\t{A}\t{B}\n"},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        ModuleRecords read;
        size_t line = 0;
        EXPECT_FALSE(ParseModuleRecords(c.bytes, read, line)) << c.what;
        EXPECT_TRUE(read.modules.empty()) << c.what;
    }
}

using ModuleRecordFile = StoreTest;

TEST_F(ModuleRecordFile, AMissingFileHoldsNoRecordsAndTheFirstChangeMakesIt)
{
    ModuleRecords read = Sample();
    EXPECT_EQ(ReadModuleRecords(m_path, read), S_OK);
    EXPECT_TRUE(read.modules.empty());
    ASSERT_EQ(UpdateModuleRecords(m_path, [](ModuleRecords &records) { records = Sample(); }), S_OK);
    EXPECT_EQ(ReadModuleRecords(m_path, read), S_OK);
    EXPECT_TRUE(Same(read, Sample()));
    // The catalogue's own file is not touched by the records.
    EXPECT_EQ(ReadBytes(m_catalogue), "");
}

TEST_F(ModuleRecordFile, ADamagedFileIsKeptAsideAndCountsAsNoRecords)
{
    const std::filesystem::path file = m_folder / "ZRPluginBase.cfg.modules";
    const std::string damaged = PrintModuleRecords(Sample()).substr(0, 100);
    WriteBytes(file, damaged);
    ModuleRecords read = Sample();
    EXPECT_EQ(ReadModuleRecords(m_path, read), S_OK);
    EXPECT_TRUE(read.modules.empty());

    ModuleRecords one;
    one.modules.push_back(Sample().modules[1]);
    ASSERT_EQ(UpdateModuleRecords(m_path, [&](ModuleRecords &records) {
                  EXPECT_TRUE(records.modules.empty());
                  records.Put(one.modules[0]);
              }),
              S_OK);
    EXPECT_EQ(ReadBytes(m_folder / "ZRPluginBase.cfg.modules.bad"), damaged);
    EXPECT_EQ(ReadModuleRecords(m_path, read), S_OK);
    EXPECT_TRUE(Same(read, one));
}

TEST_F(ModuleRecordFile, AFailedWriteLeavesTheRecordsAsTheyWere)
{
    ASSERT_EQ(UpdateModuleRecords(m_path, [](ModuleRecords &records) { records = Sample(); }), S_OK);
    const std::string before = ReadBytes(m_folder / "ZRPluginBase.cfg.modules");
    InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Flush, ERROR_DISK_FULL);
    const HRESULT hr = UpdateModuleRecords(m_path, [](ModuleRecords &records) { records.modules.clear(); });
    InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Flush, 0);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    EXPECT_EQ(ReadBytes(m_folder / "ZRPluginBase.cfg.modules"), before);
    EXPECT_THAT(FolderEntries(m_folder), ::testing::Not(::testing::Contains(::testing::EndsWith(".tmp"))));
}

} // namespace
