// The printed form of the catalogue, against golden files in data/.
#include "store/registry_store.h"
#include "store/xml_printer.h"

#include "store_test_support.h"

#include <cstdio>

namespace {

using namespace storetest;

class FileFormat : public StoreTest {
protected:
    // Opens the catalogue for writing, lets change edit it, and releases every handle.
    template <class Change>
    void Write(Change change)
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        change(root);
    }

    kit::WString Query(const WCHAR *key, const WCHAR *name)
    {
        ReleaseRegistryCache();
        CXmlRegistry root = OpenRegistry(m_path, false);
        CXmlRegistry sub;
        EXPECT_EQ(root.OpenKey(key, sub), S_OK);
        kit::WString text;
        EXPECT_EQ(sub.QueryValue(name, text), S_OK);
        return text;
    }
};

TEST_F(FileFormat, ExampleCatalogueIsPrintedExactly)
{
    Write([](CXmlRegistry &root) {
        CXmlRegistry category, plugin, interfaces;
        ASSERT_EQ(root.OpenKey(OLESTR("{CATEGORY-GUID}"), category), S_OK);
        ASSERT_EQ(category.OpenKey(OLESTR("{PLUGIN-CLSID}"), plugin), S_OK);
        ASSERT_EQ(plugin.SetValue(OLESTR("Company"), OLESTR("Example & Partners")), S_OK);
        ASSERT_EQ(plugin.SetValue(OLESTR("Version"), OLESTR("1.0")), S_OK);
        ASSERT_EQ(plugin.CreateKey(OLESTR("Interfaces"), interfaces), S_OK);
        ASSERT_EQ(interfaces.SetValue(OLESTR("{INTERFACE-IID}"), OLESTR("")), S_OK);
    });
    EXPECT_EQ(ReadBytes(m_catalogue), Fixture("example.cfg"));
}

TEST_F(FileFormat, EscapesAndControlCharactersRoundTrip)
{
    const kit::WString mixed = W(u"a & b < c > d \"q\" 'x'\n\t\r\n\x01z \u00E9 \u4E2D \U0001D11E");
    const kit::WString name = W(u"N&me <1>");
    Write([&](CXmlRegistry &root) {
        CXmlRegistry texts;
        ASSERT_EQ(root.OpenKey(OLESTR("Texts"), texts), S_OK);
        ASSERT_EQ(texts.SetValue(OLESTR("Mixed"), mixed.c_str()), S_OK);
        ASSERT_EQ(texts.SetValue(OLESTR("Plain"), OLESTR("it's fine")), S_OK);
        ASSERT_EQ(texts.SetValue(name.c_str(), OLESTR("")), S_OK);
    });
    EXPECT_EQ(ReadBytes(m_catalogue), Fixture("escapes.cfg"));
    EXPECT_EQ(Query(OLESTR("Texts"), OLESTR("Mixed")), mixed);
    EXPECT_EQ(Query(OLESTR("Texts"), OLESTR("Plain")), W(u"it's fine"));
    EXPECT_EQ(Query(OLESTR("Texts"), name.c_str()), kit::WString());
}

TEST_F(FileFormat, ByteOrderMarkAndDeclarationAreKept)
{
    WriteBytes(m_catalogue, Fixture("bom_declaration.cfg"));
    Write([](CXmlRegistry &root) {
        CXmlRegistry a;
        ASSERT_EQ(root.OpenKey(OLESTR("A"), a), S_OK);
        ASSERT_EQ(a.SetValue(OLESTR("V"), OLESTR("1")), S_OK);
    });
    EXPECT_EQ(ReadBytes(m_catalogue), Fixture("bom_declaration_saved.cfg"));
}

// Also: another root name serves as the root; nodes and attributes the store does not use
// stay; carriage returns, alone or before a line feed, are read as line feeds.
TEST_F(FileFormat, ForeignNodesStayAndLineEndsBecomeLineFeeds)
{
    WriteBytes(m_catalogue, Fixture("foreign_crlf.cfg"));
    Write([](CXmlRegistry &root) {
        CXmlRegistry a;
        ASSERT_EQ(root.OpenKey(OLESTR("A"), a), S_OK);
        ASSERT_EQ(a.SetValue(OLESTR("V"), OLESTR("1")), S_OK);
    });
    EXPECT_EQ(ReadBytes(m_catalogue), Fixture("foreign_saved.cfg"));
}

// The store prints into memory; what it prints must be what the library's own SaveFile
// writes, for every kind of node.
TEST_F(FileFormat, PrinterMatchesTheLibrarysSaveFile)
{
    const char *sources[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE registry>\n<!-- top -->\n"
        "<Root a=\"1\" b='say \"hi\"'>\n  <Empty/>\n  <Text>some &amp; text</Text>\n"
        "  <Mixed>before<Inner x=\"y\"/>after</Mixed>\n  <Data><![CDATA[raw <data>]]></Data>\n"
        "  <Deep><Deeper><Deepest v=\"&#x0A;\"/></Deeper></Deep>\n  <!-- inside -->\n  <?keep this?>\n</Root>\n",
        "\xEF\xBB\xBF<XMLRegistry><Keys><Key Id=\"\xC3\xA9\"/></Keys></XMLRegistry>",
        // Attribute values with each character the encoding replaces, in both kinds of quotes.
        ("<R plain=\"a b.c\" amp=\"x &amp; y\" lt=\"&lt;tag&gt;\" dq='say \"hi\"' sq=\"it's\" both='\"&apos;'"
         " tab=\"&#x09;\" unit=\"&#x1F;end\" wide=\"\xC3\xA9\xE2\x82\xAC\" empty=\"\">t &amp; &lt;&#x0D;</R>"),
    };
    for (const char *source : sources) {
        TiXmlDocument document;
        document.Parse(source);
        ASSERT_FALSE(document.Error()) << document.ErrorDesc();
        std::filesystem::path printed = m_folder / "printed.xml";
        FILE *file = std::fopen(printed.string().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(document.SaveFile(file));
        std::fclose(file);
        bool byteOrderMark = static_cast<unsigned char>(source[0]) == 0xEF;
        EXPECT_EQ(PrintXmlDocument(document, byteOrderMark), ReadBytes(printed));
    }
}

// Reading condenses blanks in element text, so blanks that came from character references
// at either end or in a run are printed as references again; other text prints as the
// library's SaveFile prints it.
TEST(PrintXmlDocument, TextBlanksThatReadingWouldCondenseReadBackTheSame)
{
    const struct {
        const char *source;
        const char *text;
        const char *printed;
    } cases[] = {
        {"<X>a&#32;</X>", "a ", "<X>a&#x20;</X>\n"},
        {"<X>&#32;a</X>", " a", "<X>&#x20;a</X>\n"},
        {"<X>a&#32;&#32;&#32;b</X>", "a   b", "<X>a &#x20;&#x20;b</X>\n"},
        {"<X>  a   b  </X>", "a b", "<X>a b</X>\n"},
    };
    for (const auto &c : cases) {
        TiXmlDocument document;
        document.Parse(c.source);
        ASSERT_STREQ(document.RootElement()->GetText(), c.text) << c.source;
        std::string printed = PrintXmlDocument(document, false);
        EXPECT_EQ(printed, c.printed) << c.source;
        TiXmlDocument again;
        again.Parse(printed.c_str());
        EXPECT_STREQ(again.RootElement()->GetText(), c.text) << c.source;
    }
}

// A declaration whose values XML does not allow is not written: no encoding of them makes a
// well-formed file. A valid one is written as the library writes it.
TEST(PrintXmlDocument, OnlyAWellFormedDeclarationIsWritten)
{
    const struct {
        const char *source;
        const char *printed;
    } cases[] = {
        {"<?xml version='1.0' encoding='UTF-8' standalone='yes'?><X/>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<X />\n"},
        {"<?xml version='\"1.0\"' encoding=\"a&amp;b\" standalone='yes'?><X/>", "<X />\n"},
        {"<?xml encoding='UTF-8'?><X/>", "<X />\n"},
        {"<?xml version='1.0' standalone='maybe'?><X/>", "<X />\n"},
        {"<X/><?xml version='1.0'?>", "<X />\n"},
    };
    for (const auto &c : cases) {
        TiXmlDocument document;
        document.Parse(c.source);
        EXPECT_EQ(PrintXmlDocument(document, false), c.printed) << c.source;
    }
}

// Values that code or references put into a UTF-8 document are written as valid UTF-8 of XML
// characters; a text that begins with U+FEFF, which reading skips there, as a reference.
TEST(PrintXmlDocument, WritesOnlyXmlCharactersInUtf8)
{
    TiXmlDocument document;
    TiXmlElement *root = document.InsertEndChild(TiXmlElement("X"))->ToElement();
    root->SetAttribute("stray", "a\x80" "b");
    root->SetAttribute("surrogate", "\xED\xA0\x80");
    root->InsertEndChild(TiXmlElement("NonCharacters"))->InsertEndChild(TiXmlText("\xEF\xBF\xBE\xEF\xBF\xBF"));
    root->InsertEndChild(TiXmlElement("Leading"))->InsertEndChild(TiXmlText("\xEF\xBB\xBFx\xEF\xBB\xBF"));
    EXPECT_EQ(PrintXmlDocument(document, true),
              "\xEF\xBB\xBF<X stray=\"a\xEF\xBF\xBD" "b\" surrogate=\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\">\n"
              "    <NonCharacters>\xEF\xBF\xBD\xEF\xBF\xBD</NonCharacters>\n"
              "    <Leading>&#xFEFF;x\xEF\xBB\xBF</Leading>\n"
              "</X>\n");
}

} // namespace
