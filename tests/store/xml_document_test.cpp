// Loading and saving the document: flags, copies, and files that are missing, malformed or
// unreadable.
#include "store/registry_store.h"
#include "store/xml_parser.h"
#include "store/xml_printer.h"
#include "store/xml_well_formedness.h"

#include "store_test_support.h"

#include <boost/make_shared.hpp>

namespace {

using namespace storetest;
using Document = CXmlRegistry::CXmlDocument;

class XmlDocument : public StoreTest {};

TEST_F(XmlDocument, MissingFileGivesAnEmptyDocumentAndIsNotCreated)
{
    {
        Document document(m_path);
        EXPECT_EQ(document.Xml().FirstChild(), nullptr);
        EXPECT_EQ(document.LoadStatus(), S_FALSE);
        EXPECT_FALSE(document.IsModified());
        EXPECT_TRUE(document.IsReadOnly());
    }
    EXPECT_TRUE(FolderEntries(m_folder).empty());
}

TEST_F(XmlDocument, ReadOnlyDocumentIgnoresChanges)
{
    {
        Document document(m_path);
        document.MarkModified();
        EXPECT_FALSE(document.IsModified());
    }
    EXPECT_TRUE(FolderEntries(m_folder).empty());
}

TEST_F(XmlDocument, ModifiedDocumentStaysWritableAndIsSaved)
{
    {
        Document document(m_path);
        document.SetReadOnly(false);
        document.Xml().InsertEndChild(TiXmlElement("XMLRegistry"));
        document.MarkModified();
        document.SetReadOnly(true);
        EXPECT_FALSE(document.IsReadOnly());
        EXPECT_TRUE(document.IsModified());
    }
    EXPECT_EQ(ReadBytes(m_catalogue), "<XMLRegistry />\n");
}

TEST_F(XmlDocument, UnmodifiedWritableDocumentCanBeMadeReadOnlyAgain)
{
    Document document(m_path);
    document.SetReadOnly(false);
    document.SetReadOnly(true);
    document.MarkModified();
    EXPECT_FALSE(document.IsModified());
}

TEST_F(XmlDocument, CopyIsDeepAndKeepsFlagsAndByteOrderMark)
{
    WriteBytes(m_catalogue, "\xEF\xBB\xBF<XMLRegistry><Keys /></XMLRegistry>");
    Document source(m_path);
    source.SetReadOnly(false);
    source.MarkModified();
    Document copy(source);
    EXPECT_TRUE(copy.IsModified());
    EXPECT_FALSE(copy.IsReadOnly());
    EXPECT_TRUE(copy.HasByteOrderMark());
    EXPECT_EQ(copy.Path(), source.Path());
    copy.Xml().RootElement()->SetAttribute("Changed", "yes");
    EXPECT_EQ(source.Xml().RootElement()->Attribute("Changed"), nullptr);
    EXPECT_NE(copy.Xml().RootElement()->FirstChildElement("Keys"), source.Xml().RootElement()->FirstChildElement("Keys"));
}

std::string Nested(size_t depth, const char *open = "<a>", const char *close = "</a>")
{
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open;
    for (size_t i = 0; i < depth; ++i) text += close;
    return text;
}

struct ParseCase {
    const char *what;
    std::string bytes;
    bool understood;
    const char *root; // name of the first element after loading, or null
};

TEST(ParseXmlDocument, TellsWhetherTheWholeFileWasUnderstood)
{
    const ParseCase cases[] = {
        {"well formed", "<XMLRegistry><Keys /></XMLRegistry>\n", true, "XMLRegistry"},
        {"empty", "", true, nullptr},
        {"blanks only", " \n\t\r\n", true, nullptr},
        {"byte-order mark only", "\xEF\xBB\xBF", true, nullptr},
        {"comment only", "<!-- nothing -->", true, nullptr},
        {"two top elements", "<A /><B />", true, "A"},
        {"unclosed root", "<XMLRegistry><Keys><Key Id=\"A\" />", false, "XMLRegistry"},
        {"broken attribute", "<XMLRegistry><Keys><Key Id=\"A /></Keys></XMLRegistry>", false, "XMLRegistry"},
        {"text after the root", "<XMLRegistry /> trailing words <Lost />", false, "XMLRegistry"},
        {"text only", "just words", false, nullptr},
        {"NUL byte", std::string("<XMLRegistry />\0<Lost />", 24), false, "XMLRegistry"},
        {"too deep", Nested(g_maxXmlNesting + 1), false, "a"},
    };
    for (const ParseCase &c : cases) {
        TiXmlDocument document;
        EXPECT_EQ(ParseXmlDocument(c.bytes, document), c.understood) << c.what;
        const TiXmlElement *root = document.RootElement();
        if (c.root) {
            ASSERT_NE(root, nullptr) << c.what;
            EXPECT_STREQ(root->Value(), c.root) << c.what;
        } else {
            EXPECT_EQ(root, nullptr) << c.what;
        }
    }
}

TEST(ParseXmlDocument, DeepNestingReadsAsMalformedInsteadOfExhaustingTheStack)
{
    TiXmlDocument atLimit;
    EXPECT_TRUE(ParseXmlDocument(Nested(g_maxXmlNesting), atLimit));
    TiXmlDocument beyond;
    EXPECT_FALSE(ParseXmlDocument(Nested(g_maxXmlNesting + 1), beyond));
    ASSERT_NE(beyond.RootElement(), nullptr) << "what comes before the fault is kept";
    // Deep enough to overflow any thread's stack in a recursive parser.
    TiXmlDocument hostile;
    EXPECT_FALSE(ParseXmlDocument(Nested(200000), hostile));
    TiXmlDocument unclosed;
    EXPECT_FALSE(ParseXmlDocument(Nested(200000, "<a x='1'>", ""), unclosed));
}

std::string Reprinted(const std::string &printed)
{
    TiXmlDocument again;
    ParseXmlDocument(printed, again);
    return PrintXmlDocument(again, printed.compare(0, 3, "\xEF\xBB\xBF") == 0);
}

// Read as UTF-8, a lead byte without its continuation bytes used to swallow the markup after
// it, or, near the end of the file, take the library past the end of the text.
TEST(ParseXmlDocument, BrokenUtf8IsMalformedAndBecomesReplacementCharacters)
{
    const struct {
        const char *what;
        std::string bytes;
        bool understood;
        const char *text; // of the root element
    } cases[] = {
        {"lead byte at the end", "\xEF\xBB\xBF<X>\xF1", false, "\xEF\xBF\xBD"},
        {"lead byte before markup", "\xEF\xBB\xBF<X>\xF1&amp;</X>", false, "\xEF\xBF\xBD&"},
        // Longer than a short string's own buffer, so that the address sanitizer sees a read
        // past the end of the bytes.
        {"lead byte after the root", "<?xml version=\"1.0\"?><X>abc</X>\xF1", false, "abc"},
        {"lead byte four from the end", "<?xml version=\"1.0\"?><X>abc\xF1</X>", false, "abc\xEF\xBF\xBD"},
        {"cut sequence", "<?xml version=\"1.0\"?><X>\xE3\x81</X>", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"stray continuation byte", "\xEF\xBB\xBF<X>a\xC3\xA9\xA9z</X>", false, "a\xC3\xA9\xEF\xBF\xBDz"},
        {"overlong form", "\xEF\xBB\xBF<X>\xC0\xAF</X>", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xEF\xBB\xBF<X>\xED\xA0\x80</X>", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"non-character", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><X>a\xEF\xBF\xBF</X>", false, "a\xEF\xBF\xBD"},
        {"valid UTF-8", "\xEF\xBB\xBF<X>\xC3\xA9\xF0\x9D\x84\x9E</X>", true, "\xC3\xA9\xF0\x9D\x84\x9E"},
        {"8-bit without declaration", "<X>caf\xE9</X>", true, "caf\xE9"},
        {"8-bit declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><X>caf\xE9</X>", true, "caf\xE9"},
    };
    for (const auto &c : cases) {
        TiXmlDocument document;
        EXPECT_EQ(ParseXmlDocument(c.bytes, document), c.understood) << c.what;
        ASSERT_NE(document.RootElement(), nullptr) << c.what;
        ASSERT_NE(document.RootElement()->GetText(), nullptr) << c.what;
        EXPECT_EQ(std::string(document.RootElement()->GetText()), c.text) << c.what;
        std::string printed = PrintXmlDocument(document, c.bytes.compare(0, 3, "\xEF\xBB\xBF") == 0);
        EXPECT_EQ(Reprinted(printed), printed) << c.what;
    }
}

// The tool's checker reports rows; the module's documents count none, and read the same.
TEST(ParseXmlDocument, CountsRowsUnlessTheTabSizeIsZero)
{
    const std::string bytes = "<a>\r\n\t<b x=\"1\">text</b>\n</a>\n";
    TiXmlDocument counted;
    EXPECT_TRUE(ParseXmlDocument(bytes, counted));
    TiXmlDocument uncounted;
    uncounted.SetTabSize(0);
    EXPECT_TRUE(ParseXmlDocument(bytes, uncounted));
    const TiXmlElement *b = counted.RootElement()->FirstChildElement("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Row(), 2);
    EXPECT_EQ(b->Column(), 5);
    EXPECT_EQ(uncounted.RootElement()->FirstChildElement("b")->Row(), 1);
    EXPECT_EQ(PrintXmlDocument(uncounted, false), PrintXmlDocument(counted, false));
}

TEST(ParseXmlDocument, LineEndsBecomeLineFeeds)
{
    const struct {
        std::string bytes;
        const char *text; // of the root element's CDATA section
    } cases[] = {
        {"<X><![CDATA[a\r\nb\rc\r\r\nd]]></X>\r\n", "a\nb\nc\n\nd"},
        {"<X><![CDATA[\r\r\n\n\r]]></X>\r", "\n\n\n\n"},
        {std::string("<X><![CDATA[a\r]]></X>\r\0\r\n", 25), "a\n"},
    };
    for (const auto &c : cases) {
        TiXmlDocument document;
        ParseXmlDocument(c.bytes, document);
        ASSERT_NE(document.RootElement(), nullptr) << c.text;
        ASSERT_NE(document.RootElement()->GetText(), nullptr) << c.text;
        EXPECT_EQ(std::string(document.RootElement()->GetText()), c.text);
    }
}

// Runs of ASCII are checked eight bytes at a time: a fault at any place in or after a run.
TEST(XmlCharacters, FaultsAreFoundAtEveryPlaceInARun)
{
    const std::string faults[] = {"\x80", "\xC3", "\xEF\xBF\xBE", "\xED\xA0\x80"};
    const std::string valid[] = {"\xC3\xA9", "\xEF\xBF\xBD", "\xF0\x9D\x84\x9E"};
    for (size_t before = 0; before < 20; ++before) {
        const std::string run(before, 'a');
        for (const std::string &fault : faults) {
            std::string text = run + fault + "bcdefghijk";
            EXPECT_FALSE(HoldsOnlyXmlCharacters(text)) << before;
            EXPECT_TRUE(RepairXmlCharacters(text)) << before;
            EXPECT_EQ(text.compare(0, before, run), 0) << before;
            EXPECT_EQ(text.compare(before, 3, "\xEF\xBF\xBD"), 0) << before;
            EXPECT_TRUE(HoldsOnlyXmlCharacters(text)) << before;
        }
        for (const std::string &character : valid) {
            std::string text = run + character + run + character;
            EXPECT_TRUE(HoldsOnlyXmlCharacters(text)) << before;
            EXPECT_FALSE(RepairXmlCharacters(text)) << before;
            EXPECT_EQ(text, run + character + run + character);
        }
    }
}

// What the library reads beyond XML, the printed document leaves out or writes as XML, and
// the file counts as malformed, so that its original is kept beside it. Each printed form
// reads back as itself and has nothing left to drop.
TEST(CatalogueDocument, WhatIsNotWellFormedIsNeitherKeptNorWritten)
{
    const struct {
        const char *what;
        std::string bytes;
        bool malformed;
        std::string printed;
    } cases[] = {
        {"\"&\" before U+FEFF", "\xEF\xBB\xBF<e>&\xEF\xBB\xBF", true, "\xEF\xBB\xBF<e>&amp;\xEF\xBB\xBF</e>\n"},
        {"U+FEFF first in a text", "\xEF\xBB\xBF<e>&#xFEFF;x</e>", false, "\xEF\xBB\xBF<e>&#xFEFF;x</e>\n"},
        {"\"&\" before U+FFFF", "\xEF\xBB\xBF<e>&\xEF\xBF\xBFx</e>", true, "\xEF\xBB\xBF<e>&amp;\xEF\xBF\xBDx</e>\n"},
        {"a stray \"&\" in text and values", "<e a=\"T&J\">Tom & Jerry<!-- & --><![CDATA[&]]></e>", true,
         "<e a=\"T&amp;J\">Tom &amp; Jerry\n    <!-- & -->\n    <![CDATA[&]]>\n\n</e>\n"},
        {"a reference to U+FFFF", "\xEF\xBB\xBF<e>&#xFFFF;</e>", true, "\xEF\xBB\xBF<e>\xEF\xBF\xBD</e>\n"},
        {"a reference to a surrogate", "\xEF\xBB\xBF<e a='&#xD800;'/>", true,
         "\xEF\xBB\xBF<e a=\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\" />\n"},
        {"an internal subset", "<!DOCTYPE a [<!ENTITY b \"c\">]><a/>", true, ""},
        {"a second root", "<a>x</a><b/>", true, "<a>x</a>\n"},
        {"\"--\" in a comment", "<a><!-- x -- y --><!-- ok --></a>", true, "<a>\n    <!-- ok -->\n</a>\n"},
        {"a late declaration", "<a/><?xml version=\"1.0\"?>", true, "<a />\n"},
        {"markup the library does not know", "<a><1b></a>", true, "<a />\n"},
        {"texts the dropped markup kept apart", "<a>x<#>y</a>", true, "<a>xy</a>\n"},
        {"an element without a name", "\xEF\xBB\xBF<a><\xEF\xBB\xBF<?xml version=\"1.0\"?><b/></a>", true, "\xEF\xBB\xBF<a />\n"},
        {"a document type after the root", "<a/><!DOCTYPE a>", true, "<a />\n"},
        {"what XML allows", "<!DOCTYPE a SYSTEM \"a.dtd\"><?pi data?><a><?pi?></a>", false,
         "<!DOCTYPE a SYSTEM \"a.dtd\">\n<?pi data?>\n<a>\n    <?pi?>\n</a>\n"},
    };
    const kit::WString nowhere = OLESTR("/nonexistent/ZRPluginBase.cfg");
    const auto load = [&](const std::string &bytes) {
        CatalogueBytes read;
        read.status = S_OK;
        read.bytes = boost::make_shared<const std::string>(bytes);
        return std::make_unique<CXmlRegistry::CXmlDocument>(nowhere, read);
    };
    for (const auto &c : cases) {
        const auto document = load(c.bytes);
        EXPECT_EQ(document->SourceMalformed(), c.malformed) << c.what;
        const std::string printed = PrintXmlDocument(document->Xml(), document->HasByteOrderMark());
        EXPECT_EQ(printed, c.printed) << c.what;
        const auto again = load(printed);
        EXPECT_FALSE(again->SourceMalformed()) << c.what;
        EXPECT_EQ(PrintXmlDocument(again->Xml(), again->HasByteOrderMark()), printed) << c.what;
    }
}

TEST(FindTooDeepElement, CountsOnlyStartTagsThatOpenALevel)
{
    struct Case {
        const char *text;
        size_t expected; // with a limit of 2
    } cases[] = {
        {"<a><b></b><c/><d></d></a>", std::string::npos},
        {"<a><b><c>", 6},
        {"<a><b x='>'><c/></b></a>", std::string::npos},
        {"<a><b x=\"/>\"><c>", 13},
        {"<a><!-- <b><c><d> --><b></b></a>", std::string::npos},
        {"<a><![CDATA[<b><c><d>]]></a>", std::string::npos},
        {"<?xml version='1.0'?><!DOCTYPE a><a><b/></a>", std::string::npos},
        {"<a><1><2><3></a>", std::string::npos},
        {"<a></a><b><c></c></b>", std::string::npos},
        {"<a><b x='><c><d>", std::string::npos},
        {"<a><b><c x='", 6},
    };
    for (const Case &c : cases) EXPECT_EQ(FindTooDeepElement(c.text, 2), c.expected) << c.text;
    EXPECT_EQ(FindTooDeepElement(std::string("<a><b \0 x='>'><c>", 17), 2), 14u) << "a NUL byte in a tag";
}

TEST_F(XmlDocument, MalformedFileIsKeptBesideBeforeItsFirstRewrite)
{
    const std::string first = "<XMLRegistry><Keys><Key Id=\"Kept\" /></Keys><Broken";
    WriteBytes(m_catalogue, first);
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        EXPECT_TRUE(root.GetDocument()->SourceMalformed());
        std::vector<kit::WString> names;
        root.EnumKeyNames(names);
        EXPECT_EQ(names, std::vector<kit::WString>{W(u"Kept")}) << "reading uses what was parsed";
        CXmlRegistry added;
        root.OpenKey(OLESTR("Added"), added);
        ASSERT_EQ(root.Save(), S_OK);
    }
    std::filesystem::path bad = m_folder / "ZRPluginBase.cfg.bad";
    EXPECT_EQ(ReadBytes(bad), first);
    EXPECT_EQ(ReadBytes(m_catalogue), "<XMLRegistry>\n    <Keys>\n        <Key Id=\"Kept\" />\n"
                                      "        <Key Id=\"Added\" />\n    </Keys>\n    <Broken />\n</XMLRegistry>\n");

    // A well-formed file leaves the kept copy alone; a later malformed one replaces it.
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        root.SetValue(OLESTR("V"), OLESTR("1"));
    }
    EXPECT_EQ(ReadBytes(bad), first);
    const std::string second = "<XMLRegistry><Values><Value Id=\"W\" Content=\"2\" /></Values></XMLRegistry> junk";
    WriteBytes(m_catalogue, second);
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        root.SetValue(OLESTR("V"), OLESTR("3"));
    }
    EXPECT_EQ(ReadBytes(bad), second);
}

TEST_F(XmlDocument, FileThatCannotBeReadIsNeverReplaced)
{
    // A folder where the file should be: there, but not readable as a file.
    std::filesystem::create_directory(m_catalogue);
    WriteBytes(m_catalogue / "inside", "precious");
    CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
    EXPECT_TRUE(FAILED(root.GetDocument()->LoadStatus()));
    EXPECT_EQ(root.IsValid(), S_OK) << "an empty registry all the same";
    CXmlRegistry key;
    root.OpenKey(OLESTR("K"), key);
    HRESULT hr = root.Save();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(hr, root.GetDocument()->LoadStatus());
    EXPECT_TRUE(std::filesystem::is_directory(m_catalogue));
    EXPECT_EQ(ReadBytes(m_catalogue / "inside"), "precious");
}

// A document made without the store's writer lock may have been overtaken by another
// writer; its save must not erase that writer's work.
TEST_F(XmlDocument, StaleDocumentRefusesToOverwriteAnotherWritersFile)
{
    WriteBytes(m_catalogue, "<XMLRegistry />\n");
    auto document = boost::make_shared<Document>(m_path);
    document->SetReadOnly(false);
    document->Xml().RootElement()->SetAttribute("Mine", "1");
    document->MarkModified();
    WriteBytes(m_catalogue, "<XMLRegistry Theirs=\"1\" />\n");
    EXPECT_EQ(document->Save(), HRESULT_FROM_WIN32(1006)); // ERROR_FILE_INVALID
    EXPECT_EQ(ReadBytes(m_catalogue), "<XMLRegistry Theirs=\"1\" />\n");
}

TEST_F(XmlDocument, UnchangedFileLetsADocumentWithoutLockSave)
{
    WriteBytes(m_catalogue, "<XMLRegistry />\n");
    Document document(m_path);
    document.SetReadOnly(false);
    document.Xml().RootElement()->SetAttribute("Mine", "1");
    document.MarkModified();
    EXPECT_EQ(document.Save(), S_OK);
    EXPECT_TRUE(document.HoldsWriterLock());
    EXPECT_EQ(ReadBytes(m_catalogue), "<XMLRegistry Mine=\"1\" />\n");
}

} // namespace
