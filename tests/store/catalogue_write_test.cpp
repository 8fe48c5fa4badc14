// Writes that fail: the caller hears of it, and the old catalogue stays as it was.
#include "kit/handles.h"
#include "store/catalogue_file.h"
#include "store/registry_store.h"

#include "store_test_support.h"

#include <algorithm>
#include <iterator>

namespace {

using namespace storetest;

constexpr DWORD kErrorDiskFull = 112;   // ERROR_DISK_FULL
constexpr DWORD kErrorWriteFault = 29;  // ERROR_WRITE_FAULT
constexpr DWORD kErrorNotReady = 21;    // ERROR_NOT_READY

const char kOldCatalogue[] = "<XMLRegistry>\n    <Keys>\n        <Key Id=\"Old\" />\n    </Keys>\n</XMLRegistry>\n";

class FailingWrite : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        WriteBytes(m_catalogue, kOldCatalogue);
    }
    void TearDown() override
    {
        InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Create, 0);
        StoreTest::TearDown();
    }

    // Adds a key and saves explicitly; the handles are gone when it returns.
    HRESULT AddKeyAndSave(const WCHAR *name)
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        EXPECT_EQ(root.OpenKey(name, key), S_OK);
        return root.Save();
    }

    std::vector<kit::WString> Keys()
    {
        CXmlRegistry root = OpenRegistry(m_path, false);
        std::vector<kit::WString> names;
        root.EnumKeyNames(names);
        return names;
    }

    void ExpectOldCatalogueOnly()
    {
        EXPECT_EQ(ReadBytes(m_catalogue), kOldCatalogue);
        EXPECT_EQ(FolderEntries(m_folder), (std::vector<std::string>{"ZRPluginBase.cfg", "ZRPluginBase.cfg.lock"}))
            << "no temporary file is left behind";
    }
};

TEST_F(FailingWrite, EveryStepsFailureIsReportedAndLeavesTheOldFile)
{
    const struct {
        CatalogueWriteStep step;
        DWORD error;
    } cases[] = {
        {CatalogueWriteStep::Create, ERROR_ACCESS_DENIED}, {CatalogueWriteStep::Write, kErrorDiskFull},
        {CatalogueWriteStep::Flush, kErrorWriteFault},     {CatalogueWriteStep::Close, kErrorNotReady},
        {CatalogueWriteStep::Replace, ERROR_SHARING_VIOLATION},
    };
    for (const auto &c : cases) {
        InjectCatalogueWriteFaultForTesting(c.step, c.error);
        EXPECT_EQ(AddKeyAndSave(OLESTR("New")), HRESULT_FROM_WIN32(c.error)) << "step " << static_cast<int>(c.step);
        ExpectOldCatalogueOnly();
        EXPECT_EQ(Keys(), std::vector<kit::WString>{W(u"Old")}) << "the cache holds what the file holds";
    }
}

TEST_F(FailingWrite, ReportedFailureIsNotFollowedByASilentWrite)
{
    InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Write, kErrorDiskFull);
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        root.OpenKey(OLESTR("New"), key);
        EXPECT_EQ(root.Save(), HRESULT_FROM_WIN32(kErrorDiskFull));
        InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Write, 0);
    }
    ExpectOldCatalogueOnly();
    // The next access works again.
    EXPECT_EQ(AddKeyAndSave(OLESTR("Later")), S_OK);
    EXPECT_EQ(Keys(), (std::vector<kit::WString>{W(u"Old"), W(u"Later")}));
}

TEST_F(FailingWrite, FailureWhenTheLastHandleGoesIsSilentAndHarmless)
{
    InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Replace, ERROR_ACCESS_DENIED);
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        root.OpenKey(OLESTR("New"), key);
    }
    ExpectOldCatalogueOnly();
}

TEST_F(FailingWrite, FolderThatDoesNotExistIsReported)
{
    kit::WString path = Wide(m_folder / "missing" / "ZRPluginBase.cfg");
    CXmlRegistry root = OpenRegistry(path, false, KEY_ALL_ACCESS);
    root.SetValue(OLESTR("V"), OLESTR("1"));
    HRESULT hr = root.Save();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_WIN32);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "missing"));
}

TEST_F(FailingWrite, LockThatCannotBeTakenKeepsTheWriterOut)
{
    std::filesystem::create_directory(m_folder / "ZRPluginBase.cfg.lock");
    HRESULT hr = AddKeyAndSave(OLESTR("New"));
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_WIN32);
    EXPECT_EQ(ReadBytes(m_catalogue), kOldCatalogue);
}

// Where the platform has share modes, a program holding the catalogue open without
// FILE_SHARE_DELETE makes every rename over it fail; after the retries the caller hears.
TEST_F(FailingWrite, CatalogueHeldOpenElsewhereIsReportedAfterRetries)
{
    kit::KernelHandle held(CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    const kit::KernelHandle probe(CreateFileW(m_path.c_str(), GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (probe) GTEST_SKIP() << "this platform does not enforce share modes";
    HRESULT hr = AddKeyAndSave(OLESTR("New"));
    held.Reset();
    EXPECT_TRUE(hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) || hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED))
        << std::hex << hr;
    ExpectOldCatalogueOnly();
    EXPECT_EQ(AddKeyAndSave(OLESTR("New")), S_OK);
}

// A writer stopped between creating its temporary file and the rename leaves the file behind;
// the next writer removes every such file of its catalogue and nothing else.
TEST_F(FailingWrite, TemporaryFilesOfStoppedWritersAreRemovedByTheNextCommit)
{
    const char *const stale[] = {"ZRPluginBase.cfg.0123ABCD.tmp", "ZRPluginBase.cfg.FFFFFFFF.tmp",
                                 "ZRPluginBase.cfg.bad.89ABCDEF.tmp"};
    const char *const kept[] = {"ZRPluginBase.cfg.1234.tmp", "ZRPluginBase.cfg.0123ABCDE.tmp",
                                "ZRPluginBase.cfg.0123ABCD.txt", "Other.cfg.0123ABCD.tmp", "ZRPluginBase.cfg.bak"};
    for (const char *name : stale) WriteBytes(m_folder / name, "<XMLRegistry");
    for (const char *name : kept) WriteBytes(m_folder / name, "mine");
    EXPECT_EQ(AddKeyAndSave(OLESTR("New")), S_OK);
    std::vector<std::string> expected = {"ZRPluginBase.cfg", "ZRPluginBase.cfg.lock"};
    expected.insert(expected.end(), std::begin(kept), std::end(kept));
    std::vector<std::string> entries = FolderEntries(m_folder);
    std::sort(expected.begin(), expected.end());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(Keys(), (std::vector<kit::WString>{W(u"Old"), W(u"New")}));
}

} // namespace
