// The files this system keeps beside the catalogue (module records, the ".bad" copies) are
// files of their own: a link in their place is replaced, never written through; a copy never
// gets wider rights than the file it copies; a FIFO, a device or a folder in the records'
// place is a failure that names it, found without waiting.
#include "store/catalogue_file.h"
#include "store/module_record_file.h"
#include "store/registry_store.h"
#include "kit/error_info.h"

#include "store_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace {

using namespace storetest;
namespace fs = std::filesystem;

ModuleRecords OneRecord()
{
    ModuleRecords records;
    ModuleRecord record;
    record.path = "/plugins/one.so";
    records.modules.push_back(record);
    return records;
}

mode_t ModeOf(const fs::path &path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

class FilesBesideCatalogue : public StoreTest {
protected:
    fs::path Records() const { return m_folder / "ZRPluginBase.cfg.modules"; }
    fs::path Stranger() const { return m_folder / "stranger.txt"; }

    HRESULT Record()
    {
        return UpdateModuleRecords(m_path, [](ModuleRecords &records) { records = OneRecord(); });
    }
};

TEST_F(FilesBesideCatalogue, ALinkInTheRecordsPlaceIsReplacedNotFollowed)
{
    WriteBytes(Stranger(), "someone else's file\n");
    ASSERT_EQ(chmod(Stranger().c_str(), 0600), 0);
    fs::create_symlink(Stranger(), Records());
    ASSERT_EQ(Record(), S_OK);
    EXPECT_EQ(ReadBytes(Stranger()), "someone else's file\n");
    EXPECT_FALSE(fs::is_symlink(Records()));
    EXPECT_NE(ReadBytes(Records()).find("one.so"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_folder / "ZRPluginBase.cfg.modules.bad")) << "a stranger's bytes are not copied";
}

TEST_F(FilesBesideCatalogue, ALinkInTheCopysPlaceIsReplacedAndTheCopyKeepsTheRightsOfWhatItCopies)
{
    WriteBytes(Records(), "not records at all\n");
    ASSERT_EQ(chmod(Records().c_str(), 0600), 0);
    WriteBytes(Stranger(), "someone else's file\n");
    const fs::path copy = m_folder / "ZRPluginBase.cfg.modules.bad";
    fs::create_symlink(Stranger(), copy);
    ASSERT_EQ(Record(), S_OK);
    EXPECT_EQ(ReadBytes(Stranger()), "someone else's file\n");
    EXPECT_FALSE(fs::is_symlink(copy));
    EXPECT_EQ(ReadBytes(copy), "not records at all\n");
    EXPECT_EQ(ModeOf(copy) & 0777, 0600u);
}

TEST_F(FilesBesideCatalogue, TheCopyOfAMalformedCatalogueKeepsItsRights)
{
    WriteBytes(m_catalogue, "<XMLRegistry><Keys>");
    ASSERT_EQ(chmod(m_catalogue.c_str(), 0640), 0);
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        ASSERT_EQ(root.OpenKey(OLESTR("New"), key), S_OK);
        ASSERT_EQ(root.Save(), S_OK);
    }
    EXPECT_EQ(ReadBytes(m_folder / "ZRPluginBase.cfg.bad"), "<XMLRegistry><Keys>");
    EXPECT_EQ(ModeOf(m_folder / "ZRPluginBase.cfg.bad") & 0777, 0640u);
}

// Runs work on a thread, so that one that waits fails the test instead of holding it.
template <class Work>
auto WithoutWaiting(Work work)
{
    auto result = std::async(std::launch::async, work);
    EXPECT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "it waits";
    return result.get();
}

TEST_F(FilesBesideCatalogue, WhatIsNoFileInTheRecordsPlaceIsAFailureThatNamesIt)
{
    const struct {
        const char *what;
        void (*make)(const fs::path &);
    } cases[] = {
        {"FIFO", [](const fs::path &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"folder", [](const fs::path &path) { fs::create_directory(path); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Records());
        c.make(Records());
        const HRESULT read = WithoutWaiting([&] {
            ModuleRecords records;
            return ReadModuleRecords(m_path, records);
        });
        EXPECT_EQ(read, HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE)) << std::hex << read;
        const std::string detail = WithoutWaiting([&] {
            const HRESULT hr = Record();
            return hr == HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE) ? Narrow(kit::ErrorDetailOf(hr)) : std::string("failed otherwise");
        });
        EXPECT_NE(detail.find(Narrow(m_path) + ".modules"), std::string::npos) << detail;
    }
}

TEST_F(FilesBesideCatalogue, AFifoOrADeviceInTheCataloguesPlaceIsReadWithoutWaiting)
{
    ASSERT_EQ(mkfifo(m_catalogue.c_str(), 0600), 0);
    EXPECT_EQ(WithoutWaiting([&] { return ReadCatalogueFile(m_path).status; }), HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE));
    fs::remove(m_catalogue);
    // The catalogue follows its links; at the end of this one lies an endless device.
    fs::create_symlink("/dev/zero", m_catalogue);
    EXPECT_EQ(WithoutWaiting([&] { return ReadCatalogueFile(m_path).status; }), HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE));
}

} // namespace
