// The decoded form of a category: each version of the catalogue decoded once and shared by
// its readers, a new version with every commit, and objects that stay snapshots of theirs.
#include "registration_fixture.h"
#include "registration/sort_order.h"

#include <atomic>
#include <thread>

namespace regtest {
namespace {

using DecodedFormTest = RegistrationTest;

std::vector<std::string> Companies(const std::vector<kit::ComPtr<IZRPBPluginInfo>> &items)
{
    std::vector<std::string> companies;
    for (const auto &item : items) companies.push_back(CompanyOf(item.Get()));
    return companies;
}

using Names = std::vector<std::string>;

TEST_F(DecodedFormTest, EveryCommitPublishesAVersionThatTheNextEnumerationReads)
{
    Register(Plugin(1), Category(1), "one", "2");
    Register(Plugin(9), Category(2), "elsewhere");
    EXPECT_EQ(Names{"one"}, Companies(Enumerate(Category(1))));
    EXPECT_EQ(Names{"elsewhere"}, Companies(Enumerate(Category(2))));

    Register(Plugin(2), Category(1), "two", "1");
    EXPECT_EQ((Names{"two", "one"}), Companies(Enumerate(Category(1)))) << "an addition";
    Register(Plugin(1), Category(1), "one again", "0");
    EXPECT_EQ((Names{"one again", "two"}), Companies(Enumerate(Category(1)))) << "a change of order and text";
    ASSERT_EQ(S_OK, m_service->RemovePluginRegistration(Plugin(2), Category(1)));
    EXPECT_EQ(Names{"one again"}, Companies(Enumerate(Category(1)))) << "a removal";
    EXPECT_EQ(Names{"elsewhere"}, Companies(Enumerate(Category(2)))) << "an untouched category";

    // What this process published is what the file holds.
    ForgetCachedCatalogue();
    EXPECT_EQ(Names{"one again"}, Companies(Enumerate(Category(1))));
}

TEST_F(DecodedFormTest, ObjectsOfAnOlderVersionKeepTheirValuesAfterLaterCommits)
{
    {
        kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
        ASSERT_TRUE(registration);
        ASSERT_EQ(S_OK, registration->SetCompany(Text("old").Get()));
        ASSERT_EQ(S_OK, registration->SetVisibleName(Text("en").Get(), Text("old name").Get()));
        ASSERT_EQ(S_OK, registration->SetProperty(Text("SortOrder").Get(), Text("7").Get()));
        ASSERT_EQ(S_OK, registration->AddInterface(Category(5)));
        ASSERT_EQ(S_OK, registration->Commit());
    }
    const auto items = Enumerate(Category(1));
    ASSERT_EQ(1u, items.size());
    // An enumeration taken now and walked only after the commits lists this version too.
    kit::ComPtr<IZRPBPluginInfoEnumerator> unwalked;
    ASSERT_EQ(S_OK, m_service->EnumeratePlugins(Category(1), &unwalked));

    {
        kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
        ASSERT_TRUE(registration);
        ASSERT_EQ(S_OK, registration->SetCompany(Text("new").Get()));
        ASSERT_EQ(S_OK, registration->SetVisibleName(Text("EN").Get(), Text("new name").Get()));
        ASSERT_EQ(S_OK, registration->SetProperty(Text("SortOrder").Get(), Text("3").Get()));
        ASSERT_EQ(S_OK, registration->ClearInterfaces());
        ASSERT_EQ(S_OK, registration->Commit());
    }
    Register(Plugin(2), Category(1), "another");
    ASSERT_EQ(S_OK, m_service->RemovePluginRegistration(Plugin(1), Category(1)));

    const auto walked = Drain(unwalked.Get());
    ASSERT_EQ(1u, walked.size());
    for (IZRPBPluginInfo *item : {items[0].Get(), walked[0].Get()}) {
        EXPECT_EQ("old", CompanyOf(item));
        EXPECT_EQ(7, SortOrderOf(item));
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"EN", "old name"}}), VisibleNamesOf(item));
        EXPECT_EQ(std::vector<std::string>{GuidText(Category(5))}, InterfacesOf(item));
    }
    EXPECT_EQ(Names{"another"}, Companies(Enumerate(Category(1))));
}

// The fixture's category holds a key that is not a plugin, a name listed twice and a key
// without a name. The decoded form skips and repeats exactly as the listing always has, for
// the version read from the file and for the versions this process writes after it.
TEST_F(DecodedFormTest, DecodingSkipsWhatCannotBeLoadedInEveryVersion)
{
    WriteCatalogue(Fixture("odd_category.cfg"));
    const GUID category = Category(1); // the fixture's, as plugins 1 and 2 are its plugins
    const Names expected{"First", "Twin", "Twin"};
    EXPECT_EQ(expected, Companies(Enumerate(category)));
    EXPECT_EQ(expected, Companies(Enumerate(category))) << "read again from the shared form";

    Register(Plugin(7), Category(3), "unrelated");
    EXPECT_EQ(expected, Companies(Enumerate(category))) << "after a commit elsewhere";
    Register(Plugin(8), category, "added", "-1");
    EXPECT_EQ((Names{"added", "First", "Twin", "Twin"}), Companies(Enumerate(category))) << "after a commit here";
}

// A plugin key may list a table under its name more than once, or under a name that differs
// only in case or blanks: the first key of the exact name is the table, as opening it by name
// finds it.
TEST_F(DecodedFormTest, TablesAreReadFromTheFirstKeyOfTheirExactName)
{
    WriteCatalogue(Fixture("repeated_tables.cfg"));
    const auto items = Enumerate(Category(1));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("Repeated", CompanyOf(items[0].Get()));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"EN", "first"}}), VisibleNamesOf(items[0].Get()));
    EXPECT_TRUE(PropertiesOf(items[0].Get()).empty());
    EXPECT_EQ(UnsortedOrder, SortOrderOf(items[0].Get()));
    EXPECT_EQ(std::vector<std::string>{GuidText(Category(5))}, InterfacesOf(items[0].Get()));
}

// Readers enumerate while a writer commits: every listing is one version, complete and
// sorted, each item agreeing with its own plugin, and a reader never sees a version older
// than one it has seen.
TEST_F(DecodedFormTest, ReadersRacingAWriterEachSeeWholeVersions)
{
    constexpr unsigned Readers = 4;
    constexpr unsigned Commits = 24;
    std::atomic<bool> writing{true};
    std::atomic<unsigned> failures{0};

    std::vector<std::thread> readers;
    for (unsigned r = 0; r < Readers; ++r)
        readers.emplace_back([&] {
            const Apartment apartment;
            const kit::ComPtr<IZRPBRegistration> service = NewService();
            size_t seen = 0;
            bool ok = true;
            do {
                kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator;
                ok &= service->EnumeratePlugins(Category(1), &enumerator) == S_OK;
                if (!enumerator) break;
                const auto items = Drain(enumerator.Get());
                ok &= items.size() >= seen;
                seen = items.size();
                LONG previous = -2147483647 - 1;
                for (const auto &item : items) {
                    GUID plugin;
                    ok &= item->GetPluginClsid(&plugin) == S_OK;
                    const unsigned n = plugin.Data1 - Plugin(0).Data1;
                    ok &= CompanyOf(item.Get()) == "company " + std::to_string(n);
                    const LONG order = SortOrderOf(item.Get());
                    ok &= order == static_cast<LONG>(Commits - n);
                    ok &= previous <= order;
                    previous = order;
                }
            } while (writing.load());
            if (!ok) ++failures;
        });

    for (unsigned n = 0; n < Commits; ++n) {
        const std::string company = "company " + std::to_string(n);
        const std::string order = std::to_string(Commits - n);
        Register(Plugin(n), Category(1), company.c_str(), order.c_str());
    }
    writing = false;
    for (std::thread &reader : readers) reader.join();
    EXPECT_EQ(0u, failures.load());
    EXPECT_EQ(Commits, Enumerate(Category(1)).size());
}

} // namespace
} // namespace regtest
