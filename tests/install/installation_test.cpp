// The bulk installation on folder trees of recorder modules: which modules are called, with
// what, and what the process is left with afterwards.
#include "install_fixture.h"

#include "service_environment.h"
#include "store/installation_view.h"

namespace install_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

class InstallationTest : public InstallTreeTest {
protected:
    HRESULT Install(const OLECHAR *extension, bool recurse)
    {
        return InstallIn(kit::BString(TreeText()), extension, recurse);
    }
    HRESULT InstallIn(const kit::BString &folder, const OLECHAR *extension, bool recurse)
    {
        const kit::BString extensionText(extension);
        return NewInstallationHelper()->InstallPlugins(folder.Get(), extensionText.Get(),
                                                       recurse ? VARIANT_TRUE : VARIANT_FALSE);
    }
};

TEST_F(InstallationTest, CallsEveryModuleWithInstallAndNoCommandLineAndPassesOverOtherFiles)
{
    Place(RECORDER_MODULE, "first.dll");
    Place(RECORDER_MODULE, "second.dll");
    PlaceText("notes.txt", "not a module\n");

    ASSERT_EQ(Install(nullptr, false), S_OK);

    const std::vector<InstallCall> calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].module, i == 0 ? "first.dll" : "second.dll");
        EXPECT_EQ(calls[i].install, "1") << calls[i].module;
        EXPECT_EQ(calls[i].commandLine, "(null)") << calls[i].module;
        // No message box may stop an unattended installation while the modules load.
        EXPECT_EQ(calls[i].errorMode, "0x8007") << calls[i].module;
    }
}

TEST_F(InstallationTest, ModulesThatFailOrLackTheEntryPointLeaveTheResultAndTheOthersAlone)
{
    Place(FAILING_MODULE, "failing.dll");
    Place(NO_ENTRY_MODULE, "no-entry.dll");
    Place(RECORDER_MODULE, "recorder.dll");

    EXPECT_EQ(Install(OLESTR(".dll"), false), S_OK);
    EXPECT_THAT(RecordedModules(), ElementsAre("failing.dll", "recorder.dll"));
}

// One tree for every search: the pattern decides about sub-folders as it does about files.
// "codec.xdll" ends in the three letters without a dot before them; it has an extension of
// its own because the Windows loader puts ".dll" on a file name that has none.
class SearchPatternTest : public InstallationTest {
protected:
    void SetUp() override
    {
        InstallationTest::SetUp();
        for (const char *module : {"top.dll", "codec.xdll", "plain/inner.dll", "plain/deeper/deep.dll",
                                   "sub.dll/inner.dll", "sub.dll/deeper/deep.dll", "sub.dll/deeper.dll/deepest.dll"})
            Place(RECORDER_MODULE, module);
        PlaceText("notes.txt", "not a module\n");
        MakeFolder("empty.dll");
    }
};

struct SearchCase {
    const char *name;
    const OLECHAR *extension;
    bool recurse;
    std::vector<std::string> modules;
};

TEST_F(SearchPatternTest, SelectsFilesAndSubFoldersByTheSamePattern)
{
    const std::vector<std::string> everyModule = {"top.dll",
                                                  "codec.xdll",
                                                  "plain/inner.dll",
                                                  "plain/deeper/deep.dll",
                                                  "sub.dll/inner.dll",
                                                  "sub.dll/deeper/deep.dll",
                                                  "sub.dll/deeper.dll/deepest.dll"};
    const SearchCase cases[] = {
        {"default pattern, top folder only", nullptr, false, {"top.dll", "codec.xdll"}},
        {"default pattern at any depth", nullptr, true, everyModule},
        {"empty extension as the default", OLESTR(""), true, everyModule},
        {".dll enters only folders ending in .dll", OLESTR(".dll"), true,
         {"sub.dll/deeper.dll/deepest.dll", "sub.dll/inner.dll", "top.dll"}},
        {".dll without recurse", OLESTR(".dll"), false, {"top.dll"}},
        {"dll without the dot", OLESTR("dll"), true,
         {"sub.dll/deeper.dll/deepest.dll", "sub.dll/inner.dll", "top.dll", "codec.xdll"}},
        {"a pattern nothing matches", OLESTR(".none"), true, {}},
    };
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_record);
        EXPECT_EQ(Install(c.extension, c.recurse), S_OK);
        EXPECT_THAT(RecordedModules(), UnorderedElementsAreArray(c.modules));
    }
}

TEST_F(InstallationTest, AFolderThatDoesNotExistInstallsNothing)
{
    Place(RECORDER_MODULE, "present.dll");
    EXPECT_EQ(InstallIn(kit::BString(FromPath(Tree() / "missing")), nullptr, true), S_OK);
    EXPECT_THAT(RecordLines(), IsEmpty());
}

TEST_F(InstallationTest, LeavesTheErrorModeAndTheInProgressFlagAsTheyWere)
{
    Place(RECORDER_MODULE, "module.dll");
    const UINT before = SetErrorMode(SEM_FAILCRITICALERRORS);

    EXPECT_EQ(Install(nullptr, true), S_OK);

    EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_FAILCRITICALERRORS));
    EXPECT_EQ(RunningInstallation(), nullptr);
    EXPECT_THAT(RecordedModules(), ElementsAre("module.dll"));
    SetErrorMode(before);
}

// The buffers hold a folder of MAX_PATH - 1 units and an extension of 254; anything longer is
// refused before a single module is loaded.
TEST_F(InstallationTest, RefusesArgumentsLongerThanTheSearchBuffers)
{
    Place(RECORDER_MODULE, "module.dll");
    const kit::WString tree = TreeText();
    auto folderOf = [&](size_t length) {
        // The tree, then a missing sub-folder name that brings the text to the length.
        const kit::WString start = JoinedPath(tree, OLESTR("f"));
        return kit::BString(start + kit::WString(length - start.size(), 'f'));
    };
    struct LengthCase {
        const char *name;
        kit::BString folder;
        kit::WString extension;
        HRESULT expected;
    };
    const LengthCase cases[] = {
        {"folder of MAX_PATH - 1 units", folderOf(MAX_PATH - 1), OLESTR(".dll"), S_OK},
        {"folder of MAX_PATH units", folderOf(MAX_PATH), OLESTR(".dll"), E_INVALIDARG},
        {"extension of 254 units", kit::BString(tree), OLESTR(".") + kit::WString(253, 'x'), S_OK},
        {"extension of 255 units", kit::BString(tree), OLESTR(".") + kit::WString(254, 'x'), E_INVALIDARG},
        {"extension of 255 units that would match", kit::BString(tree), kit::WString(251, '*') + OLESTR(".dll"),
         E_INVALIDARG},
    };
    for (const LengthCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstallIn(c.folder, c.extension.c_str(), true), c.expected);
        EXPECT_THAT(RecordLines(), IsEmpty());
    }
    EXPECT_EQ(RunningInstallation(), nullptr);
}

} // namespace
} // namespace install_test
