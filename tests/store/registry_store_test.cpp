// The cache: when the file is read, what a reader sees, and how a write reaches later
// accesses. "Another process" is played by the test writing the file itself.
#include "store/catalogue_watch.h"
#include "store/installation_view.h"
#include "store/registry_location.h"
#include "store/registry_store.h"
#include "store/xml_document.h"

#include "store_test_support.h"

namespace {

using namespace storetest;
using Names = std::vector<kit::WString>;

class RegistryCache : public StoreTest {
protected:
    Names RootKeys(bool forceReload = false)
    {
        CXmlRegistry root = OpenRegistry(m_path, forceReload);
        Names names;
        root.EnumKeyNames(names);
        return names;
    }
    void AddKey(const WCHAR *name)
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        ASSERT_EQ(root.OpenKey(name, key), S_OK);
        ASSERT_EQ(root.Save(), S_OK);
    }
    static std::string CatalogueWithKeys(const char *keys) { return std::string("<XMLRegistry><Keys>") + keys + "</Keys></XMLRegistry>"; }
};

TEST_F(RegistryCache, RootHandleIsBoundToAReadOnlyPrivateCopy)
{
    WriteBytes(m_catalogue, "<Other />");
    CXmlRegistry first = OpenRegistry(m_path, false);
    CXmlRegistry second = OpenRegistry(m_path, false);
    EXPECT_EQ(first.IsValid(), S_OK);
    EXPECT_STREQ(first.Element()->Value(), "Other");
    EXPECT_NE(first.GetDocument(), second.GetDocument());
    EXPECT_TRUE(first.GetDocument()->IsReadOnly());
    EXPECT_FALSE(first.GetDocument()->IsModified());
    EXPECT_FALSE(first.GetDocument()->HoldsWriterLock());
    CXmlRegistry writable = OpenRegistry(m_path, false, KEY_WRITE);
    EXPECT_FALSE(writable.GetDocument()->IsReadOnly());
    EXPECT_TRUE(writable.GetDocument()->HoldsWriterLock());
}

// Each reader's copy is an opening of the cached version that shares its tree, and the forms
// derived from it, until the copy is first changed.
TEST_F(RegistryCache, ReadersShareTheVersionUntilACopyChanges)
{
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"K\"><Values><Value Id=\"V\" Content=\"1\" /></Values></Key>"));
    CXmlRegistry first = OpenRegistry(m_path, false);
    CXmlRegistry second = OpenRegistry(m_path, false);
    EXPECT_EQ(first.Element(), second.Element()) << "one tree";
    ASSERT_NE(first.SharedForms(), nullptr);
    EXPECT_EQ(first.SharedForms(), second.SharedForms());

    CXmlRegistry firstKey, secondKey;
    ASSERT_EQ(first.FindKey(OLESTR("K"), firstKey), S_OK);
    ASSERT_EQ(second.FindKey(OLESTR("K"), secondKey), S_OK);
    ASSERT_EQ(second.SetValue(OLESTR("Mine"), OLESTR("2")), S_OK);
    EXPECT_EQ(second.SharedForms(), nullptr) << "a tree of its own may change";
    EXPECT_NE(second.Element(), first.Element());
    // A handle taken before the change follows its key into the copy.
    EXPECT_NE(secondKey.Element(), firstKey.Element());
    ASSERT_EQ(secondKey.SetValue(OLESTR("V"), OLESTR("changed")), S_OK);
    kit::WString text;
    EXPECT_EQ(secondKey.QueryValue(OLESTR("V"), text), S_OK);
    EXPECT_EQ(text, W(u"changed"));
    EXPECT_EQ(firstKey.QueryValue(OLESTR("V"), text), S_OK);
    EXPECT_EQ(text, W(u"1")) << "the version is untouched";
    EXPECT_EQ(first.QueryValue(OLESTR("Mine"), text), S_FALSE);
    EXPECT_EQ(OpenRegistry(m_path, false).Element(), first.Element()) << "later readers still share the version";
}

// A handle taken before the copy finds its own key even when the copy lost a key before it.
TEST_F(RegistryCache, HandlesFollowTheirKeysIntoTheCopyWhateverItLost)
{
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"A\" /><Key Id=\"B\" /><Key Id=\"C\" />"));
    CXmlRegistry root = OpenRegistry(m_path, false);
    CXmlRegistry b, c;
    ASSERT_EQ(root.FindKey(OLESTR("B"), b), S_OK);
    ASSERT_EQ(root.FindKey(OLESTR("C"), c), S_OK);
    ASSERT_EQ(root.DeleteSubKey(OLESTR("A")), S_OK);
    ASSERT_EQ(b.SetValue(OLESTR("V"), OLESTR("b")), S_OK);
    kit::WString text;
    CXmlRegistry found;
    ASSERT_EQ(root.FindKey(OLESTR("B"), found), S_OK);
    EXPECT_EQ(found.QueryValue(OLESTR("V"), text), S_OK);
    EXPECT_EQ(text, W(u"b"));
    ASSERT_EQ(root.FindKey(OLESTR("C"), found), S_OK);
    EXPECT_EQ(found.QueryValue(OLESTR("V"), text), S_FALSE) << "not the key that moved into B's place";
    ASSERT_EQ(root.DeleteSubKey(OLESTR("B")), S_OK);
    ASSERT_EQ(c.SetValue(OLESTR("V"), OLESTR("c")), S_OK);
    Names names;
    root.EnumKeyNames(names);
    EXPECT_EQ(names, Names{W(u"C")});
    CXmlRegistry again;
    ASSERT_EQ(root.FindKey(OLESTR("C"), again), S_OK);
    EXPECT_EQ(again.QueryValue(OLESTR("V"), text), S_OK);
    EXPECT_EQ(text, W(u"c"));
    EXPECT_EQ(again.Element(), c.Element());
}

TEST_F(RegistryCache, AWritePublishesANewVersionAndOldReadersKeepTheirs)
{
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"Old\" />"));
    CXmlRegistry reader = OpenRegistry(m_path, false);
    CSharedForms *before = reader.SharedForms();
    AddKey(OLESTR("New"));
    CXmlRegistry later = OpenRegistry(m_path, false);
    EXPECT_NE(later.SharedForms(), before);
    EXPECT_NE(later.Element(), reader.Element());
    Names names;
    reader.EnumKeyNames(names);
    EXPECT_EQ(names, Names{W(u"Old")});
    later.EnumKeyNames(names);
    EXPECT_EQ(names, (Names{W(u"Old"), W(u"New")}));
}

// A written document's tree becomes the version itself; the writer then shares it like any
// opening, so its next change copies it, and a handle not used for several writes still
// follows its key through every copy.
TEST_F(RegistryCache, AWrittenTreeBecomesTheVersionAndLaterChangesCopyIt)
{
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"A\" /><Key Id=\"B\" /><Key Id=\"C\" />"));
    CXmlRegistry writer = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
    CXmlRegistry a, b, c;
    ASSERT_EQ(writer.OpenKey(OLESTR("A"), a), S_OK);
    ASSERT_EQ(writer.OpenKey(OLESTR("B"), b), S_OK);
    ASSERT_EQ(writer.OpenKey(OLESTR("C"), c), S_OK);
    ASSERT_EQ(a.SetValue(OLESTR("V"), OLESTR("a")), S_OK);
    ASSERT_EQ(writer.Save(), S_OK);

    CXmlRegistry first = OpenRegistry(m_path, false);
    CXmlRegistry seen;
    ASSERT_EQ(first.FindKey(OLESTR("A"), seen), S_OK);
    EXPECT_EQ(seen.Element(), a.Element()) << "the version is the tree written, not a copy";
    EXPECT_EQ(first.SharedForms(), writer.SharedForms());

    ASSERT_EQ(writer.DeleteSubKey(OLESTR("A")), S_OK);
    ASSERT_EQ(writer.Save(), S_OK);
    ASSERT_EQ(b.SetValue(OLESTR("V"), OLESTR("b")), S_OK);
    ASSERT_EQ(writer.Save(), S_OK);
    ASSERT_EQ(c.SetValue(OLESTR("V"), OLESTR("c")), S_OK);
    ASSERT_EQ(writer.Save(), S_OK);

    EXPECT_EQ(ReadBytes(m_catalogue),
              "<XMLRegistry>\n    <Keys>\n"
              "        <Key Id=\"B\">\n            <Values>\n                <Value Id=\"V\" Content=\"b\" />\n"
              "            </Values>\n        </Key>\n"
              "        <Key Id=\"C\">\n            <Values>\n                <Value Id=\"V\" Content=\"c\" />\n"
              "            </Values>\n        </Key>\n"
              "    </Keys>\n</XMLRegistry>\n");
    // The first reader's version is the tree as the first write left it.
    Names names;
    first.EnumKeyNames(names);
    EXPECT_EQ(names, (Names{W(u"A"), W(u"B"), W(u"C")}));
    kit::WString text;
    EXPECT_EQ(seen.QueryValue(OLESTR("V"), text), S_OK);
    EXPECT_EQ(text, W(u"a"));
    ASSERT_EQ(first.FindKey(OLESTR("B"), seen), S_OK);
    EXPECT_EQ(seen.QueryValue(OLESTR("V"), text), S_FALSE);
}

// A long list of keys of a version is looked up through an index the version's readers share;
// the answers are those of a search from the front: the first key of a name, exactly matched.
TEST_F(RegistryCache, LongListsOfAVersionAnswerAsASearchFromTheFront)
{
    std::string keys;
    for (int n = 0; n < 100; ++n) keys += "<Key Id=\"K" + std::to_string(n) + "\" />";
    keys += "<Key Id=\"K50\"><Values><Value Id=\"Second\" Content=\"\" /></Values></Key><Key Id=\"k7\" />";
    WriteBytes(m_catalogue, CatalogueWithKeys(keys.c_str()));
    CXmlRegistry reader = OpenRegistry(m_path, false);
    CXmlRegistry other = OpenRegistry(m_path, false);
    struct Case {
        const WCHAR *name;
        HRESULT found;
    } cases[] = {{OLESTR("K0"), S_OK}, {OLESTR("K31"), S_OK}, {OLESTR("K32"), S_OK}, {OLESTR("K99"), S_OK},
                 {OLESTR("K50"), S_OK}, {OLESTR("k7"), S_OK},  {OLESTR("K7"), S_OK},  {OLESTR("K100"), S_FALSE},
                 {OLESTR("k8"), S_FALSE}, {OLESTR(""), S_FALSE}};
    for (const Case &c : cases) {
        CXmlRegistry key, again, opened;
        ASSERT_EQ(reader.FindKey(c.name, key), c.found) << Narrow(c.name);
        ASSERT_EQ(other.FindKey(c.name, again), c.found) << Narrow(c.name);
        if (c.found != S_OK) continue;
        Names names;
        key.EnumValueNames(names);
        EXPECT_EQ(names, Names{}) << "the first key of the name, not a later one: " << Narrow(c.name);
        EXPECT_EQ(key.Element(), again.Element());
        ASSERT_EQ(reader.OpenKey(c.name, opened), S_OK);
        EXPECT_EQ(opened.Element(), key.Element());
    }
    // A copy of one's own is searched as it is now.
    ASSERT_EQ(reader.DeleteSubKey(OLESTR("K40")), S_OK);
    CXmlRegistry key;
    EXPECT_EQ(reader.FindKey(OLESTR("K40"), key), S_FALSE);
    ASSERT_EQ(reader.FindKey(OLESTR("K99"), key), S_OK);
    EXPECT_EQ(other.FindKey(OLESTR("K40"), key), S_OK);
}

TEST_F(RegistryCache, ALongListChangedInPlaceAnswersAsASearchOfItAsItIsNow)
{
    std::string keys;
    for (int n = 0; n < 100; ++n) keys += "<Key Id=\"K" + std::to_string(n) + "\" />";
    keys += "<Key Id=\"K50\"><Values><Value Id=\"Second\" Content=\"\" /></Values></Key>";
    WriteBytes(m_catalogue, CatalogueWithKeys(keys.c_str()));
    // Looked up once, so that the list has its index before the changes.
    {
        CXmlRegistry reader = OpenRegistry(m_path, false), key;
        ASSERT_EQ(reader.FindKey(OLESTR("K99"), key), S_OK);
    }
    TiXmlElement replacement("Key");
    replacement.SetAttribute("Id", "K60");
    TiXmlElement values("Values");
    TiXmlElement value("Value");
    value.SetAttribute("Id", "Replaced");
    values.InsertEndChild(value);
    replacement.InsertEndChild(values);
    TiXmlElement added("Key");
    added.SetAttribute("Id", "K200");
    // Nobody reads the version now: it changes in place, a replacement, an addition, removals.
    UpdateCachedCatalogue(m_path, [&](CXmlRegistry &root) {
        ASSERT_EQ(root.PutSubKey("K60", replacement), S_OK);
        ASSERT_EQ(root.PutSubKey("K200", added), S_OK);
        ASSERT_EQ(root.DeleteSubKey(std::string_view("K10")), S_OK);
        ASSERT_EQ(root.DeleteSubKey(std::string_view("K50")), S_OK);
    });
    CXmlRegistry reader = OpenRegistry(m_path, false);
    struct Case {
        const WCHAR *name;
        HRESULT found;
        Names values;
    } cases[] = {{OLESTR("K60"), S_OK, {OLESTR("Replaced")}}, {OLESTR("K200"), S_OK, {}}, {OLESTR("K10"), S_FALSE, {}},
                 {OLESTR("K50"), S_OK, {OLESTR("Second")}},   {OLESTR("K99"), S_OK, {}},  {OLESTR("K0"), S_OK, {}}};
    for (const Case &c : cases) {
        CXmlRegistry key;
        ASSERT_EQ(reader.FindKey(c.name, key), c.found) << Narrow(c.name);
        if (c.found != S_OK) continue;
        Names names;
        key.EnumValueNames(names);
        EXPECT_EQ(names, c.values) << "a later key of the name comes first once the first is gone: " << Narrow(c.name);
    }
}

TEST_F(RegistryCache, ReadingOperationsCreateNothing)
{
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"A\"><Values><Value Id=\"X\" Content=\"first\" />"
                                              "<Value Id=\"Y\" /><Value Id=\"X\" Content=\"second\" /></Values></Key>"
                                              "<Key Id=\"B\" /><Key Id=\"A\" />"));
    CXmlRegistry root = OpenRegistry(m_path, false);
    CXmlRegistry missing = root;
    EXPECT_EQ(root.FindKey(OLESTR("Absent"), missing), S_FALSE);
    EXPECT_EQ(missing.IsValid(), E_HANDLE);
    EXPECT_EQ(missing.FindKey(OLESTR("A"), missing), S_FALSE) << "nothing below an unbound key";
    EXPECT_TRUE(missing.SubKeys().empty());
    EXPECT_TRUE(missing.Values().empty());

    // Twins are listed each time, bound to the first of their name as OpenKey binds them.
    const std::vector<CXmlSubKey> subKeys = root.SubKeys();
    ASSERT_EQ(subKeys.size(), 3u);
    EXPECT_EQ(subKeys[0].name, W(u"A"));
    EXPECT_EQ(subKeys[1].name, W(u"B"));
    EXPECT_EQ(subKeys[2].name, W(u"A"));
    EXPECT_EQ(subKeys[2].key.Element(), subKeys[0].key.Element());
    CXmlRegistry found;
    ASSERT_EQ(root.FindKey(OLESTR("A"), found), S_OK);
    EXPECT_EQ(found.Element(), subKeys[0].key.Element());

    // A value listed twice reads as QueryValue reads it: the first one's text.
    const std::vector<CXmlNamedValue> values = found.Values();
    ASSERT_EQ(values.size(), 3u);
    const std::pair<const char16_t *, const char16_t *> expected[] = {{u"X", u"first"}, {u"Y", u""}, {u"X", u"first"}};
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].name, W(expected[i].first)) << i;
        EXPECT_EQ(values[i].text, W(expected[i].second)) << i;
    }
    EXPECT_NE(root.SharedForms(), nullptr) << "still sharing the version";
}

TEST_F(RegistryCache, AccessMasksWithSetValueOrCreateSubKeyWrite)
{
    const struct {
        DWORD mask;
        bool writes;
    } cases[] = {{KEY_READ, false}, {KEY_QUERY_VALUE, false}, {KEY_ENUMERATE_SUB_KEYS, false}, {KEY_ALL_ACCESS, true},
                 {KEY_WRITE, true}, {KEY_SET_VALUE, true}, {KEY_CREATE_SUB_KEY, true}, {0, false}};
    for (const auto &c : cases) EXPECT_EQ(HasWriteAccess(c.mask), c.writes) << std::hex << c.mask;
}

TEST_F(RegistryCache, EmptyFileGivesAnXMLRegistryRootThatIsNotWrittenByItself)
{
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        EXPECT_STREQ(root.Element()->Value(), "XMLRegistry");
        EXPECT_FALSE(root.GetDocument()->IsModified());
    }
    EXPECT_FALSE(std::filesystem::exists(m_catalogue));
}

TEST_F(RegistryCache, ReadAccessCreatesNothingOnDisk)
{
    {
        CXmlRegistry root = OpenRegistry(m_path, false);
        CXmlRegistry key;
        ASSERT_EQ(root.OpenKey(OLESTR("{CATEGORY}"), key), S_OK);
        key.SetValue(OLESTR("V"), OLESTR("1"));
    }
    EXPECT_TRUE(FolderEntries(m_folder).empty());
}

TEST_F(RegistryCache, WriteAccessCreatesTheFileWhenTheLastHandleGoes)
{
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        ASSERT_EQ(root.OpenKey(OLESTR("{CATEGORY}"), key), S_OK);
        CXmlRegistry kept = key;
        root = CXmlRegistry();
        key = CXmlRegistry();
        EXPECT_FALSE(std::filesystem::exists(m_catalogue)) << "a handle is still alive";
    }
    EXPECT_EQ(ReadBytes(m_catalogue), "<XMLRegistry>\n    <Keys>\n        <Key Id=\"{CATEGORY}\" />\n    </Keys>\n</XMLRegistry>\n");
}

TEST_F(RegistryCache, AnotherProcessesChangeIsUnseenUntilAForcedReloadOrUntilThisProcessLearnsOfIt)
{
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"Old\" />"));
    EXPECT_EQ(RootKeys(), Names{W(u"Old")});
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"Old\" /><Key Id=\"Theirs\" />"));
    EXPECT_EQ(RootKeys(), Names{W(u"Old")});
    EXPECT_EQ(RootKeys(true), (Names{W(u"Old"), W(u"Theirs")}));
    EXPECT_EQ(RootKeys(), (Names{W(u"Old"), W(u"Theirs")})) << "the reload replaced the cache";

    // Once this process has looked at the file's stamp and found it changed, the next read
    // loads the file instead of the cached version.
    watch::CurrentStamp(m_path);
    EXPECT_EQ(RootKeys(), (Names{W(u"Old"), W(u"Theirs")})) << "a first look reads the file again, which is the same";
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"Later\" />"));
    EXPECT_EQ(RootKeys(), (Names{W(u"Old"), W(u"Theirs")})) << "not learned yet";
    watch::CurrentStamp(m_path);
    EXPECT_EQ(RootKeys(), Names{W(u"Later")});
}

TEST_F(RegistryCache, AWriteHereKeepsAnotherProcessesChangeAndRefreshesTheCache)
{
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"Old\" />"));
    EXPECT_EQ(RootKeys(), Names{W(u"Old")});
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"Old\" /><Key Id=\"Theirs\" />"));
    AddKey(OLESTR("Mine"));
    const Names all{W(u"Old"), W(u"Theirs"), W(u"Mine")};
    EXPECT_EQ(RootKeys(), all);
    // Later readers get the written document from the cache, not from the file.
    WriteBytes(m_catalogue, "<XMLRegistry />");
    EXPECT_EQ(RootKeys(), all);
}

TEST_F(RegistryCache, WritesOfThisProcessFollowEachOther)
{
    AddKey(OLESTR("First"));
    AddKey(OLESTR("Second"));
    std::filesystem::remove(m_catalogue);
    EXPECT_EQ(RootKeys(), (Names{W(u"First"), W(u"Second")}));
}

TEST_F(RegistryCache, ReleasingTheLastHandleWritesWithoutAnExplicitSave)
{
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        root.SetValue(OLESTR("V"), OLESTR("1"));
    }
    EXPECT_EQ(ReadBytes(m_catalogue), "<XMLRegistry>\n    <Values>\n        <Value Id=\"V\" Content=\"1\" />\n"
                                      "    </Values>\n</XMLRegistry>\n");
    EXPECT_EQ(RootKeys(), Names{});
    CXmlRegistry root = OpenRegistry(m_path, false);
    kit::WString text;
    EXPECT_EQ(root.QueryValue(OLESTR("V"), text), S_OK);
}

TEST_F(RegistryCache, ReadersKeepTheirSnapshotWhileAWriterWorks)
{
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"Old\" />"));
    CXmlRegistry reader = OpenRegistry(m_path, false);
    {
        CXmlRegistry writer = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        writer.OpenKey(OLESTR("New"), key);
        EXPECT_EQ(RootKeys(), Names{W(u"Old")}) << "not written yet";
    }
    Names names;
    reader.EnumKeyNames(names);
    EXPECT_EQ(names, Names{W(u"Old")}) << "a copy never changes under its holder";
    EXPECT_EQ(RootKeys(), (Names{W(u"Old"), W(u"New")}));
}

TEST_F(RegistryCache, AnotherPathReplacesTheCache)
{
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"One\" />"));
    std::filesystem::path other = m_folder / "Other.cfg";
    WriteBytes(other, CatalogueWithKeys("<Key Id=\"Two\" />"));
    EXPECT_EQ(RootKeys(), Names{W(u"One")});
    CXmlRegistry root = OpenRegistry(Wide(other), false);
    Names names;
    root.EnumKeyNames(names);
    EXPECT_EQ(names, Names{W(u"Two")});
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"Three\" />"));
    EXPECT_EQ(RootKeys(), Names{W(u"Three")});
}

// An installation that collects nothing: all the store asks of one here is that it runs.
class IdleInstallation final : public IInstallationView {
public:
    HRESULT Collect(const CCatalogueOperation &) override { return S_FALSE; }
    void ApplyCollected(const kit::WString &, CXmlRegistry &) override {}
    bool HasCollected(const kit::WString &) noexcept override { return false; }
};

TEST_F(RegistryCache, EveryAccessReadsTheFileWhileAnInstallationRuns)
{
    IdleInstallation installation;
    SetRegistryPathForTesting(m_path);
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"Old\" />"));
    auto keys = [] {
        CXmlRegistry root = OpenCatalogue(KEY_READ);
        Names names;
        root.EnumKeyNames(names);
        return names;
    };
    EXPECT_EQ(keys(), Names{W(u"Old")});
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"Installed\" />"));
    EXPECT_EQ(keys(), Names{W(u"Old")});
    SetInstallationView(&installation);
    EXPECT_EQ(keys(), Names{W(u"Installed")});
    WriteBytes(m_catalogue, CatalogueWithKeys("<Key Id=\"Next\" />"));
    EXPECT_EQ(keys(), Names{W(u"Next")});
    SetInstallationView(nullptr);
    SetRegistryPathForTesting(kit::WString());
}

TEST_F(RegistryCache, ThreadHoldingAWritableCopyCannotOpenASecond)
{
    CXmlRegistry writer = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
    EXPECT_THROW(OpenRegistry(m_path, false, KEY_ALL_ACCESS), CAtlException);
    EXPECT_EQ(OpenRegistry(m_path, false).IsValid(), S_OK) << "readers are not held up";
}

// Cases use the platform's own separator, written here as "|".
kit::WString NativePath(const char16_t *text)
{
    kit::WString path = W(text);
    for (WCHAR &c : path)
        if (c == '|') c = static_cast<WCHAR>(std::filesystem::path::preferred_separator);
    return path;
}

TEST(RegistryLocation, ModuleExtensionIsReplacedByCfg)
{
    const struct {
        const char16_t *module;
        const char16_t *catalogue;
    } cases[] = {
        {u"|opt|ZR|ZRPluginBase.dll", u"|opt|ZR|ZRPluginBase.cfg"},
        {u"|opt|zr.d|module", u"|opt|zr.d|module.cfg"},
        {u"|opt|name.with.dots.so", u"|opt|name.with.dots.cfg"},
        {u"ZRPluginBase.dll", u"ZRPluginBase.cfg"},
    };
    for (const auto &c : cases) EXPECT_EQ(RegistryPathFromModulePath(NativePath(c.module)), NativePath(c.catalogue));
}

TEST(RegistryLocation, CatalogueLiesBesideTheModuleUnlessATestMovesIt)
{
    kit::WString path = GetRegistryPath();
    const kit::WString tail = W(u"store_tests.cfg");
    ASSERT_GT(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
    SetRegistryPathForTesting(W(u"scratch.cfg"));
    EXPECT_EQ(GetRegistryPath(), W(u"scratch.cfg"));
    SetRegistryPathForTesting(kit::WString());
    EXPECT_EQ(GetRegistryPath(), path);
}

} // namespace
