// The module records beside the catalogue: their format read back as written, damaged files
// refused as a whole and kept aside, a missing file taken for no records.
#include "store/catalogue_file.h"
#include "store/module_record_file.h"

#include "store_test_support.h"

#include <gmock/gmock.h>

#include <cstdio>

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
    second.outcome = 7;
    second.reason = "untrusted location: /opt/pl\xC3\xBCgins can be changed by\tthe group\\staff";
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
    EXPECT_EQ(read.modules[1].outcome, 7);
    EXPECT_EQ(read.modules[1].reason, records.modules[1].reason);
    EXPECT_TRUE(Same(read, records));
}

// The files of earlier installations have no reasons: they are read as they are, print back
// the same until a record gets a reason, and then become files of the current version.
TEST(ModuleRecordsFormat, ReadsTheFilesOfTheFirstVersion)
{
    const std::string body = "ZRPluginBase module records 1\n"
                             "module\t/p/a.so\t10\t20\t00000000000000ab\t30\t4\t11\n"
                             "plugin\t{A}\t{B}\n";
    const std::string first = body + "end\t1\t" + [&] {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Fnv1a(body)));
        return std::string(text);
    }() + "\n";
    ModuleRecords read;
    size_t line = 0;
    ASSERT_TRUE(ParseModuleRecords(first, read, line));
    EXPECT_EQ(read.version, 1u);
    ASSERT_EQ(read.modules.size(), 1u);
    EXPECT_EQ(read.modules[0].code, 11);
    EXPECT_EQ(read.modules[0].reason, "");
    EXPECT_EQ(read.modules[0].plugins.size(), 1u);
    EXPECT_EQ(PrintModuleRecords(read), first);

    read.modules[0].reason = "untrusted location: /p can be changed by every user";
    const std::string upgraded = PrintModuleRecords(read);
    EXPECT_EQ(upgraded.substr(0, upgraded.find('\n')), "ZRPluginBase module records 2");
    ModuleRecords again;
    ASSERT_TRUE(ParseModuleRecords(upgraded, again, line));
    EXPECT_EQ(again.version, 2u);
    EXPECT_EQ(again.modules[0].reason, read.modules[0].reason);
    // New records are written in the current version, reasons or not.
    EXPECT_EQ(PrintModuleRecords(ModuleRecords{}).substr(0, 30), "ZRPluginBase module records 2\n");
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
        {"a later version", "ZRPluginBase module records 3" + good.substr(good.find('\n'))},
        {"a version written another way", "ZRPluginBase module records 02" + good.substr(good.find('\n'))},
        {"a module line of the first version", "ZRPluginBase module records 1" + good.substr(good.find('\n'))},
        {"bytes after the end line", good + "module\tx\t1\t2\t0000000000000000\t3\t0\t0\t\n"},
        {"a plugin before any module", "ZRPluginBase module records 2\nplugin\t{A}\t{B}\n"},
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
