// The key handle's operations and their results.
#include "store/registry_store.h"

#include "store_test_support.h"

#include <functional>

namespace {

using namespace storetest;
using Names = std::vector<kit::WString>;

class KeyHandle : public StoreTest {
protected:
    // A writable copy of a catalogue holding bytes.
    CXmlRegistry Open(const std::string &bytes)
    {
        WriteBytes(m_catalogue, bytes);
        return OpenRegistry(m_path, false, KEY_ALL_ACCESS);
    }
    static bool Modified(const CXmlRegistry &handle) { return handle.GetDocument()->IsModified(); }
};

struct UnboundCase {
    const char *operation;
    std::function<HRESULT(CXmlRegistry &)> call;
    HRESULT onDefault;    // a handle without document, element or parent
    HRESULT withParent;   // not yet bound, but with the parent element of its key
};

TEST_F(KeyHandle, UnboundHandlesAnswerAsTheTableSays)
{
    CXmlRegistry root = Open("<XMLRegistry />");
    CXmlRegistry out;
    kit::WString text;
    Names names{W(u"stale")};
    const UnboundCase cases[] = {
        {"EnsureKey", [](CXmlRegistry &h) { return h.EnsureKey(); }, E_UNEXPECTED, S_OK},
        {"OpenKey", [&](CXmlRegistry &h) { return h.OpenKey(OLESTR("X"), out); }, E_HANDLE, E_HANDLE},
        {"CreateKey", [&](CXmlRegistry &h) { return h.CreateKey(OLESTR("X"), out); }, E_UNEXPECTED, S_OK},
        {"DeleteSubKey", [](CXmlRegistry &h) { return h.DeleteSubKey(OLESTR("X")); }, S_FALSE, S_FALSE},
        {"QueryValue", [&](CXmlRegistry &h) { return h.QueryValue(OLESTR("X"), text); }, S_FALSE, S_FALSE},
        {"SetValue", [](CXmlRegistry &h) { return h.SetValue(OLESTR("X"), OLESTR("1")); }, E_UNEXPECTED, S_OK},
        {"DeleteValue", [](CXmlRegistry &h) { return h.DeleteValue(OLESTR("X")); }, S_FALSE, S_FALSE},
        {"EnumValueNames", [&](CXmlRegistry &h) { return h.EnumValueNames(names); }, S_OK, S_OK},
        {"EnumKeyNames", [&](CXmlRegistry &h) { return h.EnumKeyNames(names); }, S_OK, S_OK},
        {"IsValid", [](CXmlRegistry &h) { return h.IsValid(); }, E_HANDLE, E_HANDLE},
    };
    for (const UnboundCase &c : cases) {
        CXmlRegistry unbound;
        out = root;
        text = W(u"stale");
        names = {W(u"stale")};
        EXPECT_EQ(c.call(unbound), c.onDefault) << c.operation;
        EXPECT_EQ(out.Element(), root.Element()) << c.operation << ": the out handle is left as it was";
        EXPECT_TRUE(text.empty() || text == W(u"stale")) << c.operation;
        EXPECT_TRUE(names.empty() || names == Names{W(u"stale")}) << c.operation;

        CXmlRegistry pending(root.GetDocument(), nullptr, root.Element(), "Pending");
        EXPECT_EQ(c.call(pending), c.withParent) << c.operation;
    }
    // Reading and listing empty their out arguments even on an unbound handle.
    CXmlRegistry unbound;
    text = W(u"stale");
    unbound.QueryValue(OLESTR("X"), text);
    EXPECT_TRUE(text.empty());
    names = {W(u"stale")};
    unbound.EnumKeyNames(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(KeyHandle, OpeningAMissingKeyCreatesItAndMarksTheDocument)
{
    CXmlRegistry root = Open("<XMLRegistry />");
    CXmlRegistry key;
    ASSERT_EQ(root.OpenKey(OLESTR("New"), key), S_OK);
    EXPECT_EQ(key.IsValid(), S_OK);
    EXPECT_TRUE(Modified(root));
    Names names;
    root.EnumKeyNames(names);
    EXPECT_EQ(names, Names{W(u"New")});
}

TEST_F(KeyHandle, OpeningAnExistingKeyChangesNothing)
{
    CXmlRegistry root = Open("<XMLRegistry><Keys><Key Id=\"Old\" /></Keys></XMLRegistry>");
    CXmlRegistry key;
    ASSERT_EQ(root.OpenKey(OLESTR("Old"), key), S_OK);
    EXPECT_FALSE(Modified(root));
    // The out handle may be the handle itself.
    ASSERT_EQ(key.OpenKey(OLESTR("Child"), key), S_OK);
    Names names;
    key.EnumKeyNames(names);
    EXPECT_TRUE(names.empty());
    root.OpenKey(OLESTR("Old"), root);
    root.EnumKeyNames(names);
    EXPECT_EQ(names, Names{W(u"Child")});
}

TEST_F(KeyHandle, NamesDifferingOnlyInCaseAreTwoKeys)
{
    CXmlRegistry root = Open("<XMLRegistry />");
    CXmlRegistry upper, lower, again;
    root.OpenKey(OLESTR("A"), upper);
    root.OpenKey(OLESTR("a"), lower);
    root.OpenKey(OLESTR("A"), again);
    EXPECT_NE(upper.Element(), lower.Element());
    EXPECT_EQ(upper.Element(), again.Element());
    upper.SetValue(OLESTR("V"), OLESTR("upper"));
    kit::WString text;
    EXPECT_EQ(lower.QueryValue(OLESTR("V"), text), S_FALSE);
    EXPECT_EQ(upper.QueryValue(OLESTR("v"), text), S_FALSE);
    Names names;
    root.EnumKeyNames(names);
    EXPECT_EQ(names, (Names{W(u"A"), W(u"a")}));
}

TEST_F(KeyHandle, DuplicatesAreListedButOnlyTheFirstIsFound)
{
    CXmlRegistry root = Open(
        "<XMLRegistry><Values><Value Id=\"D\" Content=\"first\" /><Value Id=\"D\" Content=\"second\" /></Values>"
        "<Values><Value Id=\"Hidden\" Content=\"x\" /></Values>"
        "<Keys><Key Id=\"K\" Tag=\"1\" /><Key Id=\"K\" Tag=\"2\" /></Keys></XMLRegistry>");
    kit::WString text;
    EXPECT_EQ(root.QueryValue(OLESTR("D"), text), S_OK);
    EXPECT_EQ(text, W(u"first"));
    EXPECT_EQ(root.QueryValue(OLESTR("Hidden"), text), S_FALSE) << "only the first Values counts";
    ASSERT_EQ(root.SetValue(OLESTR("D"), OLESTR("changed")), S_OK);
    Names names;
    root.EnumValueNames(names);
    EXPECT_EQ(names, (Names{W(u"D"), W(u"D")}));
    const TiXmlElement *values = root.Element()->FirstChildElement("Values");
    EXPECT_STREQ(values->FirstChildElement()->Attribute("Content"), "changed");
    EXPECT_STREQ(values->FirstChildElement()->NextSiblingElement()->Attribute("Content"), "second");

    CXmlRegistry key;
    root.OpenKey(OLESTR("K"), key);
    EXPECT_STREQ(key.Element()->Attribute("Tag"), "1");
    root.EnumKeyNames(names);
    EXPECT_EQ(names, (Names{W(u"K"), W(u"K")}));
}

TEST_F(KeyHandle, EmptyNameWritesTheKeysOwnContentWhichNoLookupFinds)
{
    CXmlRegistry root = Open("<XMLRegistry><Keys><Key Id=\"K\" /></Keys></XMLRegistry>");
    CXmlRegistry key;
    root.OpenKey(OLESTR("K"), key);
    ASSERT_EQ(key.SetValue(OLESTR(""), OLESTR("unnamed")), S_OK);
    EXPECT_STREQ(key.Element()->Attribute("Content"), "unnamed");
    kit::WString text;
    EXPECT_EQ(key.QueryValue(OLESTR(""), text), S_FALSE);
    Names names{W(u"stale")};
    key.EnumValueNames(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(KeyHandle, EmptyNameFindsAValueWithoutId)
{
    CXmlRegistry root = Open("<XMLRegistry><Values><Value Content=\"no id\" /><Value Id=\"\" Content=\"empty\" />"
                             "<Value Id=\"Bare\" /></Values></XMLRegistry>");
    kit::WString text;
    EXPECT_EQ(root.QueryValue(OLESTR(""), text), S_OK);
    EXPECT_EQ(text, W(u"no id"));
    EXPECT_EQ(root.QueryValue(OLESTR("Bare"), text), S_OK);
    EXPECT_EQ(text, kit::WString()) << "a Value without Content reads as empty text";
    Names names;
    root.EnumValueNames(names);
    EXPECT_EQ(names, (Names{W(u""), W(u""), W(u"Bare")}));
    // An empty key name is a key like any other.
    CXmlRegistry unnamed;
    ASSERT_EQ(root.OpenKey(OLESTR(""), unnamed), S_OK);
    EXPECT_STREQ(unnamed.Element()->Attribute("Id"), "");
}

TEST_F(KeyHandle, SettingAValueAddsItOnceAndAlwaysMarks)
{
    CXmlRegistry root = Open("<XMLRegistry><Values><Value Id=\"V\" Content=\"same\" /></Values></XMLRegistry>");
    ASSERT_EQ(root.SetValue(OLESTR("V"), OLESTR("same")), S_OK);
    EXPECT_TRUE(Modified(root)) << "also when the text is already equal";
    ASSERT_EQ(root.SetValue(OLESTR("W"), OLESTR("new")), S_OK);
    Names names;
    root.EnumValueNames(names);
    EXPECT_EQ(names, (Names{W(u"V"), W(u"W")}));
    // Id before Content, in the order they were set.
    const TiXmlAttribute *first = root.Element()->FirstChildElement("Values")->LastChild()->ToElement()->FirstAttribute();
    EXPECT_STREQ(first->Name(), "Id");
    EXPECT_STREQ(first->Next()->Name(), "Content");
}

TEST_F(KeyHandle, DeletingWhatIsMissingChangesNothing)
{
    CXmlRegistry root = Open("<XMLRegistry><Keys><Key Id=\"K\" /></Keys><Values><Value Id=\"V\" /></Values>"
                             "</XMLRegistry>");
    EXPECT_EQ(root.DeleteSubKey(OLESTR("k")), S_FALSE);
    EXPECT_EQ(root.DeleteValue(OLESTR("v")), S_FALSE);
    EXPECT_FALSE(Modified(root));
    CXmlRegistry bare;
    root.OpenKey(OLESTR("K"), bare);
    EXPECT_EQ(bare.DeleteSubKey(OLESTR("X")), S_FALSE) << "no Keys container";
    EXPECT_EQ(bare.DeleteValue(OLESTR("X")), S_FALSE) << "no Values container";
    EXPECT_FALSE(Modified(root));
}

TEST_F(KeyHandle, DeletingRemovesTheSubtreeAndMarks)
{
    CXmlRegistry root = Open("<XMLRegistry><Keys><Key Id=\"K\"><Keys><Key Id=\"Inner\" /></Keys></Key>"
                             "<Key Id=\"L\" /></Keys><Values><Value Id=\"V\" /><Value Id=\"W\" /></Values>"
                             "</XMLRegistry>");
    EXPECT_EQ(root.DeleteValue(OLESTR("V")), S_OK);
    EXPECT_TRUE(Modified(root));
    EXPECT_EQ(root.DeleteSubKey(OLESTR("K")), S_OK);
    Names names;
    root.EnumKeyNames(names);
    EXPECT_EQ(names, Names{W(u"L")});
    root.EnumValueNames(names);
    EXPECT_EQ(names, Names{W(u"W")});
}

TEST_F(KeyHandle, ReadAccessChangesStayInThePrivateCopy)
{
    WriteBytes(m_catalogue, "<XMLRegistry />\n");
    {
        CXmlRegistry root = OpenRegistry(m_path, false);
        CXmlRegistry category, plugin;
        ASSERT_EQ(root.OpenKey(OLESTR("{CATEGORY}"), category), S_OK);
        ASSERT_EQ(category.OpenKey(OLESTR("{PLUGIN}"), plugin), S_OK);
        EXPECT_EQ(plugin.IsValid(), S_OK);
        EXPECT_EQ(plugin.SetValue(OLESTR("V"), OLESTR("1")), S_OK);
        EXPECT_FALSE(Modified(root));
    }
    EXPECT_EQ(ReadBytes(m_catalogue), "<XMLRegistry />\n");
    CXmlRegistry later = OpenRegistry(m_path, false);
    Names names;
    later.EnumKeyNames(names);
    EXPECT_TRUE(names.empty());
}

} // namespace
