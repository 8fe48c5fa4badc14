// The catalogue through the tool: installing the example plugins, listing, showing and
// exporting them, registering, amending and removing plugins, with texts outside ASCII;
// finding them by interface and watching the catalogue change.
#include "tool_workspace.h"

#include <boost/property_tree/ptree.hpp>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace e2e {
namespace {

using boost::property_tree::ptree;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

using CatalogueTest = ToolTest;

const std::string Plugin = "{0A1B2C3D-0000-4000-8000-000000000001}";
const std::string Category = "{0A1B2C3D-0000-4000-8000-0000000000CA}";
const std::string Interface = "{0A1B2C3D-0000-4000-8000-00000000001F}";

// Texts that cross every boundary: UTF-8 on the command line, UTF-16 in the interfaces and
// UTF-8 in the file; with XML and JSON specials, a character outside the BMP and a line feed.
const std::string Company = "G\xC3\xBCnther & S\xC3\xB6hne <\"Quote\">";
const std::string JapaneseName = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
const std::string Description = "Clef \xF0\x9D\x84\x9E\nback\\slash\ttab";

std::vector<std::string> Keys(const ptree &tree)
{
    std::vector<std::string> keys;
    for (const auto &child : tree) keys.push_back(child.first);
    return keys;
}

std::vector<std::string> ArrayTexts(const ptree &tree)
{
    std::vector<std::string> texts;
    for (const auto &child : tree) texts.push_back(child.second.data());
    return texts;
}

void ExpectEveryPluginField(const ptree &plugin)
{
    EXPECT_THAT(Keys(plugin), ElementsAre("plugin", "category", "company", "product", "copyright", "version",
                                          "sortOrder", "visibleNames", "descriptions", "properties", "interfaces"));
}

TEST_F(CatalogueTest, InstalledExamplesAreListedInSortOrderAndShown)
{
    InstallExamples();

    EXPECT_THAT(Lines(Succeed({"list"}).out),
                UnorderedElementsAre(Decoders + "  2 plugins", Renderers + "  1 plugin"));
    EXPECT_THAT(Lines(Succeed({"list", Decoders}).out),
                ElementsAre("PLUGIN                                  NAME         COMPANY              VERSION  SORT ORDER",
                            WavDecoder + "  WAV Decoder  Example Media Works  1.0.0    10",
                            Mp3Decoder + "  MP3 Decoder  Example Media Works  1.2.0    20"));
    EXPECT_THAT(Succeed({"list", Decoders, "--lang", "de"}).out, HasSubstr(WavDecoder + "  WAV-Decoder  "));

    const std::string shown = Succeed({"show", VideoRenderer, Renderers}).out;
    EXPECT_THAT(shown, HasSubstr("Plugin      " + VideoRenderer + "\n"));
    EXPECT_THAT(shown, HasSubstr("Category    " + Renderers + "\n"));
    EXPECT_THAT(shown, HasSubstr("Version     2.0.1\n"));
    EXPECT_THAT(shown, HasSubstr("Sort order  10\n"));
    EXPECT_THAT(shown, HasSubstr("Visible names\n  DE  Videoausgabe\n  EN  Video Renderer\n"));
    EXPECT_THAT(shown, HasSubstr("Properties\n  SortOrder  10\n"));
    EXPECT_THAT(shown, HasSubstr("Interfaces\n  {9BD86335-6DED-41A9-94D3-817117EEED88}\n"));

    // The file the tool's installation wrote is the one the checker reads by default.
    const ToolRun check = Succeed({"check"});
    EXPECT_THAT(check.out, HasSubstr("ZRPluginBase.cfg: no findings\n"));
}

TEST_F(CatalogueTest, ExportIsJsonWithEveryField)
{
    InstallExamples();
    const ptree exported = ParseJson(Succeed({"export"}).out);
    const ptree &categories = exported.get_child("categories");
    ASSERT_EQ(categories.size(), 2u);
    size_t plugins = 0;
    for (const auto &category : categories) {
        const std::string guid = category.second.get<std::string>("category");
        EXPECT_THAT(guid, ::testing::AnyOf(Decoders, Renderers));
        for (const auto &plugin : category.second.get_child("plugins")) {
            ++plugins;
            ExpectEveryPluginField(plugin.second);
            EXPECT_EQ(plugin.second.get<std::string>("category"), guid);
            EXPECT_EQ(plugin.second.get<std::string>("company"), "Example Media Works");
        }
    }
    EXPECT_EQ(plugins, 3u);

    const ptree list = ParseJson(Succeed({"list", "--json"}).out);
    std::vector<std::string> counts;
    for (const auto &category : list.get_child("categories"))
        counts.push_back(category.second.get<std::string>("category") + " " +
                         category.second.get<std::string>("pluginCount"));
    EXPECT_THAT(counts, UnorderedElementsAre(Decoders + " 2", Renderers + " 1"));

    const ptree decoders = ParseJson(Succeed({"list", Decoders, "--json"}).out);
    EXPECT_EQ(decoders.get<std::string>("category"), Decoders);
    std::vector<std::string> order;
    for (const auto &plugin : decoders.get_child("plugins")) order.push_back(plugin.second.get<std::string>("plugin"));
    EXPECT_THAT(order, ElementsAre(WavDecoder, Mp3Decoder));
}

TEST_F(CatalogueTest, TextsOutsideAsciiRoundTripThroughRegisterAndShow)
{
    RegisterServers();
    const ToolRun registered =
        Succeed({"register", "{0a1b2c3d-0000-4000-8000-000000000001}", Category, "--company", Company, "--product",
                 "", "--version", "3.1", "--name", "en=Plain", "--name", "ja=" + JapaneseName, "--description",
                 "EN=" + Description, "--property", "SortOrder=-5", "--property", "Key=Wert=\xC3\x9F",
                 "--interface", Interface});
    EXPECT_EQ(registered.out, "registered " + Plugin + " in category " + Category + "\n");

    const ptree plugin = ParseJson(Succeed({"show", Plugin, Category, "--json"}).out);
    ExpectEveryPluginField(plugin);
    EXPECT_EQ(plugin.get<std::string>("plugin"), Plugin);
    EXPECT_EQ(plugin.get<std::string>("company"), Company);
    EXPECT_EQ(plugin.get<std::string>("product"), "");
    EXPECT_EQ(plugin.get<std::string>("copyright"), "");
    EXPECT_EQ(plugin.get<std::string>("version"), "3.1");
    EXPECT_EQ(plugin.get<std::string>("sortOrder"), "-5");
    // Keys of names and descriptions are stored upper-cased.
    EXPECT_THAT(Keys(plugin.get_child("visibleNames")), ElementsAre("EN", "JA"));
    EXPECT_EQ(plugin.get_child("visibleNames").get<std::string>("JA"), JapaneseName);
    EXPECT_EQ(plugin.get_child("descriptions").get<std::string>("EN"), Description);
    EXPECT_EQ(plugin.get_child("properties").get<std::string>("Key"), "Wert=\xC3\x9F");
    EXPECT_THAT(ArrayTexts(plugin.get_child("interfaces")), ElementsAre(Interface));

    // The same bytes reach the text output, and the chosen language picks the name.
    EXPECT_THAT(Succeed({"show", Plugin, Category}).out, HasSubstr("Company     " + Company + "\n"));
    EXPECT_THAT(Succeed({"list", Category, "--lang", "ja"}).out, HasSubstr(Plugin + "  " + JapaneseName + "  "));

    // What the module wrote is a catalogue file without findings.
    EXPECT_THAT(Succeed({"check", PathText(Catalogue())}).out, HasSubstr(": no findings\n"));
}

// The NAME column: the name in the language asked for, even when stored empty, else the first
// name by key, else nothing. The SORT ORDER column: "-" only without a "SortOrder" property;
// a property that is not a number sorts as 0, one of 2147483647 shows as that number.
TEST_F(CatalogueTest, ListingRowsFollowTheRulesForNamesAndSortOrders)
{
    RegisterServers();
    const std::string prefix = "{0A1B2C3D-0000-4000-8000-0000000000";
    const std::vector<std::vector<std::string>> plugins = {
        {"11", "--name", "de=Nur", "--property", "SortOrder=1"},
        {"12", "--property", "SortOrder=2"},
        {"13", "--name", "en=", "--name", "de=Leer", "--property", "SortOrder=3"},
        {"14", "--name", "en=Max", "--property", "SortOrder=2147483647", "--company", "Firma", "--version", "9"},
        {"15", "--name", "EN=Ohne", "--property", "Other=x"},
        {"16", "--name", "fr=Nom", "--name", "de=Name", "--property", "SortOrder=abc"},
    };
    for (const std::vector<std::string> &plugin : plugins) {
        std::vector<std::string> arguments = {"register", prefix + plugin[0] + "}", Category};
        arguments.insert(arguments.end(), plugin.begin() + 1, plugin.end());
        Succeed(arguments);
    }
    const std::string header = "PLUGIN                                  NAME  COMPANY  VERSION  SORT ORDER";
    EXPECT_THAT(Lines(Succeed({"list", Category}).out),
                ElementsAre(header, prefix + "16}  Name                    0", prefix + "11}  Nur                     1",
                            prefix + "12}                          2", prefix + "13}                          3",
                            prefix + "14}  Max   Firma    9        2147483647",
                            prefix + "15}  Ohne                    -"));
    const std::vector<std::string> german = Lines(Succeed({"list", Category, "--lang", "de"}).out);
    ASSERT_EQ(german.size(), 7u);
    EXPECT_EQ(german[4], prefix + "13}  Leer                    3");
    EXPECT_EQ(german[1], prefix + "16}  Name                    0");
    EXPECT_EQ(Lines(Succeed({"list", Category, "--lang", "Fr"}).out).at(1), prefix + "16}  Nom                     0");
}

TEST_F(CatalogueTest, RegisteringAgainAmendsTheStoredDescription)
{
    RegisterServers();
    const std::string second = "{0A1B2C3D-0000-4000-8000-000000000002}";
    Succeed({"register", Plugin, Category, "--company", "First", "--name", "DE=Nur Deutsch", "--property",
             "Extra=1", "--property", "SortOrder=7", "--interface", Interface, "--interface", Decoders});
    Succeed({"register", Plugin, Category, "--version", "2", "--remove-property", "Extra", "--clear-interfaces",
             "--interface", Renderers});

    const ptree plugin = ParseJson(Succeed({"show", Plugin, Category, "--json"}).out);
    EXPECT_EQ(plugin.get<std::string>("company"), "First");
    EXPECT_EQ(plugin.get<std::string>("version"), "2");
    EXPECT_THAT(Keys(plugin.get_child("properties")), ElementsAre("SortOrder"));
    EXPECT_THAT(ArrayTexts(plugin.get_child("interfaces")), ElementsAre(Renderers));

    // Without SortOrder a plugin comes last and shows "-"; without an EN name, the first one.
    Succeed({"register", second, Category, "--company", "Second"});
    const std::vector<std::string> rows = Lines(Succeed({"list", Category}).out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], Plugin + "  Nur Deutsch  First    2        7");
    EXPECT_EQ(rows[2], second + "               Second            -");
}

TEST_F(CatalogueTest, RemovingSaysWhetherThePluginWasThere)
{
    RegisterServers();
    Succeed({"register", Plugin, Category});
    EXPECT_EQ(Succeed({"remove", Plugin, Category}).out, "removed " + Plugin + " from category " + Category + "\n");

    const std::string notRegistered = "zrpb remove: plugin " + Plugin + " is not registered in category ";
    ToolRun again = Run({"remove", Plugin, Category});
    EXPECT_EQ(again.status, 1) << again;
    EXPECT_EQ(again.err, notRegistered + Category + "\n");

    // A category that was never there is not made by trying to remove from it.
    ToolRun elsewhere = Run({"remove", Plugin, Decoders});
    EXPECT_EQ(elsewhere.status, 1) << elsewhere;
    EXPECT_EQ(elsewhere.err, notRegistered + Decoders + "\n");
    EXPECT_EQ(Succeed({"list"}).out, Category + "  0 plugins\n");

    ToolRun shown = Run({"show", Plugin, Category});
    EXPECT_EQ(shown.status, 1) << shown;
    EXPECT_EQ(shown.err, "zrpb show: plugin " + Plugin + " is not registered in category " + Category + "\n");
}

TEST_F(CatalogueTest, CheckReportsFindingsWithTheirLocation)
{
    // As the tool prints a path it was given: made absolute and normal.
    const std::string flawed = PathText(fs::path(std::string(E2E_TEST_DATA) + "/flawed.cfg").lexically_normal());
    const ToolRun tool = Run({"check", flawed});
    EXPECT_EQ(tool.status, 1) << tool;
    const std::vector<std::string> lines = Lines(tool.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith(flawed + ":7:")));
    EXPECT_EQ(lines.back(), flawed + ": 17 findings");

    const ToolRun missing = Run({"check", PathText(Workspace() / "absent.cfg")});
    EXPECT_EQ(missing.status, 1) << missing;
    EXPECT_THAT(missing.err, HasSubstr("cannot open"));
}

TEST_F(CatalogueTest, ACatalogueThatIsThereButCannotBeReadIsAnErrorNotAnEmptyList)
{
    RegisterServers();
    // Without a file the catalogue is empty, and that is no error.
    EXPECT_EQ(Succeed({"list"}).out, "");
    EXPECT_THAT(Succeed({"check"}).out, HasSubstr("no catalogue file yet"));

    // A folder in its place is there, and no reader can read it.
    fs::create_directory(Catalogue());
    const ToolRun list = Run({"list"});
    EXPECT_EQ(list.status, 1) << list;
    EXPECT_EQ(list.out, "");
    EXPECT_THAT(list.err, HasSubstr("IZRPBRegistration::EnumeratePlugins"));
    const ToolRun show = Run({"show", Plugin, Category});
    EXPECT_EQ(show.status, 1) << show;
    const ToolRun check = Run({"check"});
    EXPECT_EQ(check.status, 1) << check;
    EXPECT_THAT(check.err, HasSubstr("cannot read"));
    EXPECT_THAT(check.out, ::testing::Not(HasSubstr("no catalogue file yet")));
}

TEST_F(CatalogueTest, FindListsThePluginsOfAnInterfaceAcrossCategories)
{
    InstallExamples();
    const std::string Seeking = "{ED05FEE3-FD1F-40DF-8C94-4D0EDEF19B7C}";
    const std::string Rendering = "{9BD86335-6DED-41A9-94D3-817117EEED88}";
    EXPECT_THAT(Lines(Succeed({"find", "--implements", Seeking}).out),
                ElementsAre("PLUGIN                                  NAME         COMPANY              VERSION  SORT ORDER",
                            WavDecoder + "  WAV Decoder  Example Media Works  1.0.0    10",
                            Mp3Decoder + "  MP3 Decoder  Example Media Works  1.2.0    20"));
    EXPECT_THAT(Succeed({"find", "--implements", Rendering}).out, HasSubstr(VideoRenderer + "  Video Renderer"));
    const ToolRun none = Run({"find", "--implements", Rendering, Decoders});
    EXPECT_EQ(none.status, 0) << none;
    EXPECT_THAT(none.err, HasSubstr("no plugin implements"));

    const ptree found = ParseJson(Succeed({"find", "--implements", Seeking, "--json"}).out);
    EXPECT_EQ(found.get<std::string>("implements"), Seeking);
    std::vector<std::string> plugins;
    for (const auto &plugin : found.get_child("plugins")) {
        ExpectEveryPluginField(plugin.second);
        plugins.push_back(plugin.second.get<std::string>("plugin"));
    }
    EXPECT_THAT(plugins, ElementsAre(WavDecoder, Mp3Decoder));

    EXPECT_EQ(Run({"find"}).status, 2);
    EXPECT_EQ(Run({"find", "--implements", "not a GUID"}).status, 2);
    const ToolRun twice = Run({"find", "--implements", Seeking, "--implements", Rendering});
    EXPECT_EQ(twice.status, 2) << twice;
    EXPECT_THAT(twice.err, HasSubstr("--implements given twice"));
}

TEST_F(CatalogueTest, WatchPrintsALineForAChangeWithTheCountsThatChanged)
{
    RegisterServers();
#ifdef _WIN32
    constexpr int kStartSeconds = 6, kTimeout = 15; // a Wine process takes a while to start
#else
    constexpr int kStartSeconds = 2, kTimeout = 6;
#endif
    ToolRun watched;
    std::thread watcher([&] { watched = Run({"watch", "--timeout", std::to_string(kTimeout)}); });
    std::this_thread::sleep_for(std::chrono::seconds(kStartSeconds));
    // Replaced as another tool would replace it (the tool's runs share their output files).
    const fs::path written = Catalogue().string() + ".new";
    std::ofstream(written) << "<XMLRegistry><Keys><Key Id=\"" << Category << "\"><Keys><Key Id=\"" << Plugin
                           << "\" /></Keys></Key></Keys></XMLRegistry>\n";
    fs::rename(written, Catalogue());
    watcher.join();
    EXPECT_EQ(watched.status, 0) << watched;
    const std::vector<std::string> lines = Lines(watched.out);
    ASSERT_EQ(lines.size(), 1u) << watched;
    EXPECT_THAT(lines[0], HasSubstr("Z  " + Category + " 0 -> 1"));
    EXPECT_EQ(watched.err, "") << "a folder that gives a notification is watched without a word";

    const ToolRun tooLong = Run({"watch", "--timeout", "99999999999"});
    EXPECT_EQ(tooLong.status, 2) << tooLong;
    EXPECT_THAT(tooLong.err, HasSubstr("at most 31536000 seconds"));
}

#ifndef _WIN32
// compat refuses every change notification to a process told so, as inotify refuses one to a
// user past the limit of instances.
TEST_F(CatalogueTest, WatchSaysWhenItLooksForLackOfANotificationAndStillSeesTheChange)
{
    RegisterServers();
    setenv("WINCOMPAT_REFUSE_CHANGE_NOTIFICATIONS", "1", 1);
    ToolRun watched;
    std::thread watcher([&] { watched = Run({"watch", "--timeout", "4"}); });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const fs::path written = Catalogue().string() + ".new";
    std::ofstream(written) << "<XMLRegistry><Keys><Key Id=\"" << Category << "\"><Keys><Key Id=\"" << Plugin
                           << "\" /></Keys></Key></Keys></XMLRegistry>\n";
    fs::rename(written, Catalogue());
    watcher.join();
    unsetenv("WINCOMPAT_REFUSE_CHANGE_NOTIFICATIONS");
    EXPECT_EQ(watched.status, 0) << watched;
    EXPECT_THAT(watched.err, HasSubstr("no change notification for "));
    EXPECT_THAT(watched.err, HasSubstr("looking at the catalogue every 0.5 s instead"));
    const std::vector<std::string> lines = Lines(watched.out);
    ASSERT_EQ(lines.size(), 1u) << watched;
    EXPECT_THAT(lines[0], HasSubstr("Z  " + Category + " 0 -> 1"));
}
#endif

} // namespace
} // namespace e2e
