// The setters take only texts that XML 1.0 can hold, so that every XML reader reads the
// catalogue: a text or key with another character is refused, says which and where, and leaves
// the description as it was.
#include "registration_fixture.h"

#include "kit/text_conversion.h"

#include <functional>

namespace regtest {
namespace {

std::string TakenErrorText()
{
    kit::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return "";
    kit::BString description;
    info->GetDescription(&description);
    return kit::ToUtf8(description.Text());
}

kit::BString Units(std::initializer_list<unsigned> units)
{
    kit::WString text;
    for (unsigned unit : units) text.push_back(static_cast<WCHAR>(unit));
    return kit::BString(text.c_str(), static_cast<UINT>(text.size()));
}

class XmlCharactersTest : public RegistrationTest {};

TEST_F(XmlCharactersTest, TextsWithCharactersXmlCannotHoldAreRefusedAndNameTheCharacter)
{
    const struct {
        const char *what;
        kit::BString text;
        const char *description; // "" for a text that is taken
    } cases[] = {
        {"U+0001", Units({'a', 'b', 'c', 0x01}), "holds U+0001 at position 3"},
        {"U+001F", Units({0x1F}), "holds U+001F at position 0"},
        {"U+FFFE", Units({'x', 0xFFFE}), "holds U+FFFE at position 1"},
        {"U+FFFF", Units({0xFFFF, 'y'}), "holds U+FFFF at position 0"},
        {"lone high surrogate", Units({'a', 0xD800, 'b'}), "holds U+D800 at position 1"},
        {"lone low surrogate", Units({0xDC00}), "holds U+DC00 at position 0"},
        {"surrogate at the end", Units({'a', 0xDBFF}), "holds U+DBFF at position 1"},
        {"tab, line feed, carriage return", Units({'\t', '\n', '\r'}), ""},
        {"a surrogate pair", Units({0xD834, 0xDD1E}), ""},
        {"U+FFFD and U+E000", Units({0xFFFD, 0xE000}), ""},
        {"after the first NUL", Units({'o', 'k', 0, 0x01}), ""},
    };
    const GUID plugin = Plugin(1), category = Category(1);
    Register(plugin, category, "Before");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool refused = *c.description != 0;
        const HRESULT expected = refused ? E_INVALIDARG : S_OK;
        kit::ComPtr<IZRPBPluginRegistration> registration = Open(plugin, category);
        const struct {
            const char *setter;
            std::function<HRESULT()> call;
            const char *argument;
        } setters[] = {
            {"SetCompany", [&] { return registration->SetCompany(c.text.Get()); }, "the text"},
            {"SetVisibleName", [&] { return registration->SetVisibleName(c.text.Get(), Text("Name").Get()); }, "the key"},
            {"SetDescription", [&] { return registration->SetDescription(Text("EN").Get(), c.text.Get()); }, "the text"},
            {"SetProperty", [&] { return registration->SetProperty(c.text.Get(), Text("1").Get()); }, "the name"},
            {"SetProperty", [&] { return registration->SetProperty(Text("P").Get(), c.text.Get()); }, "the value"},
        };
        for (const auto &setter : setters) {
            SetErrorInfo(0, nullptr);
            EXPECT_EQ(setter.call(), expected) << setter.setter << " " << setter.argument;
            if (refused) {
                EXPECT_EQ(TakenErrorText(), std::string(setter.setter) + ": " + setter.argument + " " + c.description +
                                                ", a character XML 1.0 cannot hold");
            }
        }
        ASSERT_EQ(registration->Commit(), S_OK);
        const auto plugins = Enumerate(category);
        ASSERT_EQ(plugins.size(), 1u);
        if (refused) {
            EXPECT_EQ(CompanyOf(plugins[0].Get()), "Before") << "nothing stored";
            EXPECT_TRUE(VisibleNamesOf(plugins[0].Get()).empty());
            EXPECT_TRUE(PropertiesOf(plugins[0].Get()).empty());
        } else {
            EXPECT_NE(CompanyOf(plugins[0].Get()), "Before");
        }
        // The fixture checks the file with a strict reader when the test ends; start each case
        // from the first description.
        Register(plugin, category, "Before");
    }
}

// A text an older version stored stays as it was, through commits of other descriptions and of
// its own: nothing stored is lost.
TEST_F(XmlCharactersTest, AnOldFilesTextsKeepTheirCharactersThroughCommits)
{
    const GUID old = Plugin(1), added = Plugin(2), category = Category(1);
    const std::string stored = "<Value Id=\"Company\" Content=\"a&#x01;b\" />";
    WriteCatalogue("<XMLRegistry><Keys><Key Id=\"" + GuidText(category) + "\"><Keys><Key Id=\"" + GuidText(old) +
                   "\"><Values>" + stored + "</Values></Key></Keys></Key></Keys></XMLRegistry>");
    Register(added, category, "New");
    kit::ComPtr<IZRPBPluginRegistration> same = Open(old, category);
    ASSERT_EQ(same->SetProduct(Text("Product").Get()), S_OK);
    ASSERT_EQ(same->Commit(), S_OK);
    EXPECT_NE(CatalogueBytes().find(stored), std::string::npos);
    for (const auto &info : Enumerate(category)) {
        if (PluginTextOf(info.Get()) == GuidText(old)) {
            EXPECT_EQ(CompanyOf(info.Get()), "a\x01" "b");
        }
    }
}

} // namespace
} // namespace regtest
