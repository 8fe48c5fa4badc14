// Where zrpb install takes modules from on posix: owners and mode bits from the module up to
// the root, links followed with their own folders checked. Each case lays out a folder of
// one module and says whether it is installed or refused, and who the refusal names.
#include "tool_workspace.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

using ::testing::HasSubstr;

// Used as owner and group by the one case that runs only as root, so it differs from the user
// running the test. chown takes the number as it is, without an account of that name.
constexpr uid_t Nobody = 65534;

class LocationTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        RegisterServers();
    }

public:
    // Public because the case table's lambdas call these helpers through a LocationTest reference.
    // A test body belongs to a derived class, which cannot reach protected members through a
    // reference to the base.
    fs::path Example() const { return Plugins() / (std::string("wav_decoder") + E2E_MODULE_SUFFIX); }
    // A folder made for the case, with the rights given.
    fs::path Folder(const std::string &name, fs::perms perms) const
    {
        const fs::path folder = Workspace() / name;
        // Leaves an existing folder's mode alone. For a nested name, make the parent with its own
        // call first, or it is created here with default rights.
        fs::create_directories(folder);
        // Set separately because the umask trims the mode at creation: with 022, a wanted 0777
        // would come out as 0755.
        fs::permissions(folder, perms);
        return folder;
    }
    fs::path PutModule(const fs::path &folder) const
    {
        // The name is fixed, so a folder takes one module from here; a second copy would make
        // copy_file throw because the target exists.
        const fs::path module = folder / (std::string("wav") + E2E_MODULE_SUFFIX);
        fs::copy_file(Example(), module);
        // Fixes the mode whatever the example file's own mode is, so that only the case decides
        // who can write to the module.
        fs::permissions(module, fs::perms(0644));
        return module;
    }
};

// Only the owner can write; group and others can read and enter.
constexpr fs::perms Private = fs::perms(0755);
constexpr fs::perms Open = fs::perms(0777);
// Differs from Private in the group's write bit alone, so a refusal can only name the group.
constexpr fs::perms GroupOpen = fs::perms(0775);
// Everyone may add entries, but the sticky bit lets only an entry's owner, the folder's owner or
// root rename or remove one.
constexpr fs::perms Sticky = fs::perms(01777);

// The layouts share one workspace and catalogue, so each uses folder names of its own; a reused
// name would bring another case's module or mode with it.
TEST_F(LocationTest, EachLayoutIsTakenOrRefusedAsTheRuleSays)
{
    struct Case {
        const char *what;
        // Lays the case out under the workspace; returns the folder to install and the
        // path the refusal names ("" when the module is taken).
        std::function<std::pair<fs::path, fs::path>(LocationTest &)> layout;
        // The start of what follows "can be changed by ". The group and user forms end in a space
        // because the name after them depends on the machine.
        const char *who;
        // Set where the layout gives a file to another user; without root the case is skipped and
        // the others still run.
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"an installed folder writable by others",
         [](LocationTest &t) {
             const fs::path folder = t.Folder("open", Open);
             t.PutModule(folder);
             return std::make_pair(folder, folder);
         },
         "every user"},
        {"an installed folder writable by its group",
         [](LocationTest &t) {
             const fs::path folder = t.Folder("group", GroupOpen);
             t.PutModule(folder);
             return std::make_pair(folder, folder);
         },
         "the group "},
        {"a module writable by others",
         [](LocationTest &t) {
             const fs::path folder = t.Folder("plain", Private);
             // The folder passes, so the refusal must name the file itself and not its folder.
             fs::permissions(t.PutModule(folder), fs::perms(0666));
             return std::make_pair(folder, folder / (std::string("wav") + E2E_MODULE_SUFFIX));
         },
         "every user"},
        {"a module owned by another user",
         [](LocationTest &t) {
             const fs::path folder = t.Folder("owned", Private);
             const fs::path module = t.PutModule(folder);
             // EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in a
             // lambda that returns a pair.
             EXPECT_EQ(chown(module.c_str(), Nobody, Nobody), 0);
             return std::make_pair(folder, module);
         },
         "the user ", true},
        {"a sticky folder above, writable by everyone",
         [](LocationTest &t) {
             // Made before the folder inside it, so that it gets the sticky mode and not the
             // default one.
             t.Folder("sticky", Sticky);
             const fs::path folder = t.Folder("sticky/modules", Private);
             t.PutModule(folder);
             // Taken, because others can add entries beside "modules" but cannot rename or replace
             // it.
             return std::make_pair(folder, fs::path());
         },
         ""},
        {"a folder above writable by others, without the sticky bit",
         [](LocationTest &t) {
             // The same layout without the bit: any user could move "modules" away and put another
             // in its place. The refusal names this upper folder, not the one being installed.
             const fs::path above = t.Folder("unsticky", Open);
             const fs::path folder = t.Folder("unsticky/modules", Private);
             t.PutModule(folder);
             return std::make_pair(folder, above);
         },
         "every user"},
        {"a link into a folder writable by others",
         [](LocationTest &t) {
             // The link's own folder passes, so the fault shows only when the link is followed and
             // the target's folder is checked.
             const fs::path drop = t.PutModule(t.Folder("drop", Open));
             const fs::path folder = t.Folder("linked", Private);
             fs::create_symlink(drop, folder / (std::string("wav") + E2E_MODULE_SUFFIX));
             return std::make_pair(folder, drop.parent_path());
         },
         "every user"},
        {"a link in a folder writable by others, to a module that passes",
         [](LocationTest &t) {
             // The reverse: the target passes, but whoever can write to the link's folder can
             // point the link elsewhere, so that folder is named.
             const fs::path target = t.PutModule(t.Folder("safe", Private));
             const fs::path folder = t.Folder("linkdrop", Open);
             fs::create_symlink(target, folder / (std::string("wav") + E2E_MODULE_SUFFIX));
             return std::make_pair(folder, folder);
         },
         "every user"},
        {"a link from a folder that passes to a module that passes",
         [](LocationTest &t) {
             // Shows that a link is no reason for refusal in itself when both ends pass.
             const fs::path target = t.PutModule(t.Folder("real", Private));
             const fs::path folder = t.Folder("links", Private);
             fs::create_symlink(target, folder / (std::string("wav") + E2E_MODULE_SUFFIX));
             return std::make_pair(folder, fs::path());
         },
         ""},
    };
    for (const Case &c : cases) {
        if (c.needsRoot && geteuid() != 0) continue; // only root can give a file away
        // The layout is built only now, after the root check, so a skipped case leaves nothing
        // behind.
        const auto [folder, refused] = c.layout(*this);
        const ToolRun run = Run({"install", PathText(folder)});
        if (refused.empty()) {
            EXPECT_EQ(run.status, 0) << c.what << "\n" << run;
            EXPECT_EQ(run.out, "1 module: 1 installed\n") << c.what;
            continue;
        }
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run;
        // Refused modules are counted as untrusted, apart from failed ones, though the exit status
        // is 1 as well.
        EXPECT_EQ(run.out, "1 module: 0 installed, 1 untrusted\n") << c.what;
        EXPECT_THAT(run.err, HasSubstr(": untrusted location: " + PathText(refused) + " can be changed by " + c.who))
            << c.what << "\n" << run;
        EXPECT_THAT(run.err, HasSubstr("; not loaded\n")) << c.what;
    }
}

TEST_F(LocationTest, ARefusedModuleIsRecordedAndTriedAgainOnceItsFolderIsFixed)
{
    const fs::path folder = Folder("modules", Open);
    const fs::path module = PutModule(folder);
    EXPECT_EQ(Run({"install", PathText(folder)}).status, 1);
    const std::string reason = "untrusted location: " + PathText(folder) + " can be changed by every user";
    EXPECT_THAT(Succeed({"modules"}).out, HasSubstr("untrusted"));
    EXPECT_THAT(Succeed({"modules"}).out, HasSubstr(PathText(module) + ": " + reason + "\n"));
    const boost::property_tree::ptree json = ParseJson(Succeed({"modules", "--json"}).out);
    // property_tree keeps array elements as pairs with an empty key, so the record is the second
    // of the first pair. One module was tried, so the first record is the one wanted.
    const boost::property_tree::ptree &record = json.get_child("modules").front().second;
    EXPECT_EQ(record.get<std::string>("state"), "untrusted");
    EXPECT_EQ(record.get<std::string>("outcome"), "untrusted");
    EXPECT_EQ(record.get<std::string>("reason"), reason);

    // Not quarantined: once the folder is fixed, the next run checks again and installs it.
    fs::permissions(folder, Private);
    // Runs without --force or --retry, and the module file has not changed: the record of the
    // refusal alone must not keep it from being tried.
    EXPECT_EQ(Succeed({"install", PathText(folder)}).out, "1 module: 1 installed\n");
    EXPECT_THAT(Succeed({"modules"}).out, HasSubstr("installed"));
}

TEST_F(LocationTest, AllowUntrustedLoadsThemAndSaysSo)
{
    const fs::path folder = Folder("modules", Open);
    PutModule(folder);
    // The subfolder's own mode passes, but it lies under the open one. Both modules thus share one
    // cause, which the output reports once with the count 2.
    PutModule(Folder("modules/sub", Private));
    const ToolRun run = Succeed({"install", PathText(folder), "--recurse", "--allow-untrusted"});
    const std::string reason = "untrusted location: " + PathText(folder) + " can be changed by every user";
    EXPECT_EQ(run.out, reason + " (2 modules); loaded anyway (--allow-untrusted)\n"
                       "2 modules: 2 installed; 2 modules from untrusted locations loaded anyway\n");
}

TEST_F(LocationTest, InProcessOneUntrustedModuleStopsTheWholeInstallation)
{
    const fs::path folder = Folder("modules", Private);
    PutModule(folder);
    const fs::path other = folder / (std::string("open") + E2E_MODULE_SUFFIX);
    fs::copy_file(Plugins() / (std::string("mp3_decoder") + E2E_MODULE_SUFFIX), other);
    // The folder and the first module pass; this file's mode is the only fault, so the refusal
    // names the file.
    fs::permissions(other, fs::perms(0666));
    const ToolRun run = Run({"install", PathText(folder), "--in-process"});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "2 modules: none loaded, 1 untrusted\n") << run;
    EXPECT_THAT(run.err, HasSubstr(PathText(other) + ": untrusted location: " + PathText(other)));
    // Nothing was loaded: neither decoder is registered.
    EXPECT_THAT(Run({"list", Decoders}).err, HasSubstr("no plugins in category"));
    // The same files load once the option is given, so the mode alone stopped the first run.
    EXPECT_EQ(Succeed({"install", PathText(folder), "--in-process", "--allow-untrusted"}).status, 0);
    EXPECT_NE(Succeed({"list", Decoders}).out.find(WavDecoder), std::string::npos);
}

TEST_F(LocationTest, ModulesGivenOneByOneAreJudgedInTheirOwnFolders)
{
    const fs::path module = PutModule(Folder("vendor", Private));
    // Must succeed while the folder still passes: it leaves the registration and the record that
    // the uninstall below works from.
    EXPECT_EQ(Succeed({"install", "--module", PathText(module)}).out, "1 module: 1 installed\n");

    // The folder opened to everyone afterwards: neither its install, its validation nor its
    // uninstall loads it.
    fs::permissions(module.parent_path(), Open);
    const std::string reason = "untrusted location: " + PathText(module.parent_path()) + " can be changed by every user";
    // --force has the tool take up a module it already recorded as installed, and shows that
    // forcing does not lift the location check.
    const ToolRun install = Run({"install", "--module", PathText(module), "--force"});
    EXPECT_EQ(install.status, 1) << install;
    EXPECT_THAT(install.err, HasSubstr(reason));
    const ToolRun validate = Run({"validate", PathText(module)});
    EXPECT_EQ(validate.status, 1) << validate;
    // validate gives the reason on standard output, where install and uninstall use standard
    // error.
    EXPECT_THAT(validate.out, HasSubstr(reason + "; not loaded")) << validate;
    EXPECT_EQ(Run({"validate", PathText(module), "--allow-untrusted"}).status, 0);
    // Comes last because it empties the registration. It exits 1 as the module was not loaded,
    // even though the recorded plugins are removed.
    const ToolRun uninstall = Run({"uninstall", PathText(module)});
    EXPECT_EQ(uninstall.status, 1) << uninstall;
    EXPECT_THAT(uninstall.err, HasSubstr(PathText(module) + ": " + reason + "; not loaded\n"));
    // What its record listed is removed all the same, without the module's code.
    EXPECT_THAT(Run({"list", Decoders}).err, HasSubstr("no plugins in category"));
}

} // namespace
} // namespace e2e
