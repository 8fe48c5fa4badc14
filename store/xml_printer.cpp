#include "store/xml_printer.h"

#include "store/byte_order_mark.h"
#include "store/xml_well_formedness.h"

#include <utility>

namespace {

void Indent(std::string &out, int depth) { out.append(static_cast<size_t>(depth) * 4, ' '); }

// What is printed stays well-formed by construction: nodes that a well-formed file cannot hold
// where they are (IsWellFormedNode) are left out, and in a UTF-8 document every value is
// valid UTF-8 of XML characters, whatever a caller or a reference put into it.
struct Printing {
    bool utf8;
    std::string &out;
};

const std::string &Clean(const std::string &value, bool utf8, std::string &copy)
{
    if (!utf8 || HoldsOnlyXmlCharacters(value)) return value;
    copy = value;
    RepairXmlCharacters(copy);
    return copy;
}

void PrintNode(const TiXmlNode &node, int depth, Printing &printing);

// The reader condenses blanks in element text: it drops them at either end and merges a run
// into one. A text that holds such blanks (read from "&#32;", or cut off at the end of a
// malformed file) would lose them each time it is written and read again, so those are
// written as character references, which the reader keeps. The library's SaveFile writes
// them bare; every other text prints as it does.
std::string ProtectBlanks(const std::string &encoded)
{
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        bool condensed = encoded[i] == ' ' && (i == 0 || i + 1 == encoded.size() || encoded[i - 1] == ' ');
        if (condensed)
            out += "&#x20;";
        else
            out += encoded[i];
    }
    return out;
}

// Whether the library's encoding (TiXmlBase::EncodeString) gives text back unchanged: it
// replaces the five markup characters and the control characters, and copies the rest byte
// by byte, which is slow for the many texts that hold none of them.
bool EncodesAsItself(const std::string &text)
{
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == '&' || byte == '<' || byte == '>' || byte == '"' || byte == '\'') return false;
    }
    return true;
}

void AppendEncoded(const std::string &text, std::string &out)
{
    if (EncodesAsItself(text))
        out += text;
    else
        TiXmlBase::EncodeString(text, &out);
}

// As TiXmlAttribute::Print writes it: double quotes, or single ones around a value that holds
// a double quote.
void PrintAttribute(const TiXmlAttribute &attribute, Printing &printing)
{
    std::string copy;
    const std::string &value = Clean(attribute.ValueStr(), printing.utf8, copy);
    const char quote = value.find('"') == std::string::npos ? '"' : '\'';
    std::string &out = printing.out;
    AppendEncoded(attribute.NameTStr(), out);
    out += '=';
    out += quote;
    AppendEncoded(value, out);
    out += quote;
}

void PrintChildren(const TiXmlElement &element, int depth, Printing &printing)
{
    for (const TiXmlNode *child = element.FirstChild(); child; child = child->NextSibling()) {
        if (!IsWellFormedNode(*child)) continue;
        if (!child->ToText()) printing.out += '\n';
        PrintNode(*child, depth + 1, printing);
    }
}

void PrintElement(const TiXmlElement &element, int depth, Printing &printing)
{
    std::string &out = printing.out;
    Indent(out, depth);
    out += '<';
    out += element.Value();
    for (const TiXmlAttribute *attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
        if (!IsXmlName(attribute->NameTStr())) continue;
        out += ' ';
        PrintAttribute(*attribute, printing);
    }
    const TiXmlNode *first = element.FirstChild();
    while (first && !IsWellFormedNode(*first)) first = first->NextSibling();
    const TiXmlNode *last = element.LastChild();
    while (last && !IsWellFormedNode(*last)) last = last->PreviousSibling();
    if (!first) {
        out += " />";
    } else if (first == last && first->ToText()) {
        out += '>';
        PrintNode(*first, depth + 1, printing);
        out += "</";
        out += element.Value();
        out += '>';
    } else {
        out += '>';
        PrintChildren(element, depth, printing);
        out += '\n';
        Indent(out, depth);
        out += "</";
        out += element.Value();
        out += '>';
    }
}

void PrintText(const TiXmlText &text, int depth, Printing &printing)
{
    std::string &out = printing.out;
    std::string copy;
    const std::string &value = Clean(text.ValueStr(), printing.utf8, copy);
    if (text.CDATA()) {
        out += '\n';
        Indent(out, depth);
        out += "<![CDATA[";
        out += value;
        out += "]]>\n";
    } else {
        TIXML_STRING encoded;
        AppendEncoded(value, encoded);
        std::string protectedText = ProtectBlanks(encoded);
        // Reading skips U+FEFF at the start of a text as it skips blanks; written as a
        // reference there, it reads back.
        const size_t length = kZeroWidthNoBreakSpaceUtf8.size();
        if (printing.utf8 && protectedText.compare(0, length, kZeroWidthNoBreakSpaceUtf8) == 0)
            protectedText.replace(0, length, "&#xFEFF;");
        out += protectedText;
    }
}

// As the library prints it, except that the values are encoded as attribute values are: it
// writes them bare between double quotes, so a value holding a quote (read from single
// quotes or from a reference) would end early and its rest read back as something else.
void PrintDeclaration(const TiXmlDeclaration &declaration, std::string &out)
{
    // Only a declaration IsWellFormedNode accepts gets here: its values need no repair.
    const std::pair<const char *, const char *> fields[] = {
        {"version", declaration.Version()},
        {"encoding", declaration.Encoding()},
        {"standalone", declaration.Standalone()},
    };
    out += "<?xml ";
    for (const auto &[name, value] : fields) {
        if (!*value) continue;
        TIXML_STRING encoded;
        TiXmlBase::EncodeString(value, &encoded);
        out += name;
        out += "=\"";
        out += encoded;
        out += "\" ";
    }
    out += "?>";
}

void PrintNode(const TiXmlNode &node, int depth, Printing &printing)
{
    std::string &out = printing.out;
    std::string copy;
    switch (node.Type()) {
    case TiXmlNode::TINYXML_ELEMENT:
        PrintElement(*node.ToElement(), depth, printing);
        break;
    case TiXmlNode::TINYXML_TEXT:
        PrintText(*node.ToText(), depth, printing);
        break;
    case TiXmlNode::TINYXML_COMMENT:
        Indent(out, depth);
        out += "<!--";
        out += Clean(node.ValueStr(), printing.utf8, copy);
        out += "-->";
        break;
    case TiXmlNode::TINYXML_DECLARATION:
        PrintDeclaration(*node.ToDeclaration(), out);
        break;
    case TiXmlNode::TINYXML_UNKNOWN:
        Indent(out, depth);
        out += '<';
        out += Clean(node.ValueStr(), printing.utf8, copy);
        out += '>';
        break;
    default:
        break;
    }
}

// A document is printed into one allocation, sized by the file it was read from and room for
// what was changed since; growing a string of many megabytes by doubling would copy it several
// times, each time into fresh pages. The room: a page for the description or two a commit
// usually adds, and a sixty-fourth of the file for what a bulk write adds to a large catalogue.
constexpr size_t kPrintRoomForACommit = 4096;
constexpr size_t kPrintRoomDivisor = 64;

size_t PrintRoom(size_t sizeHint) { return sizeHint + sizeHint / kPrintRoomDivisor + kPrintRoomForACommit; }

} // namespace

std::string PrintXmlDocument(const TiXmlDocument &document, bool byteOrderMark, size_t sizeHint)
{
    std::string out;
    if (sizeHint) out.reserve(PrintRoom(sizeHint));
    if (byteOrderMark) out += kUtf8ByteOrderMark;
    Printing printing{IsUtf8Document(document, byteOrderMark), out};
    for (const TiXmlNode *node = document.FirstChild(); node; node = node->NextSibling()) {
        if (!IsWellFormedNode(*node)) continue;
        PrintNode(*node, 0, printing);
        out += '\n';
    }
    return out;
}
