#include "store/xml_printer.h"

#include <utility>

namespace {

void Indent(std::string &out, int depth) { out.append(static_cast<size_t>(depth) * 4, ' '); }

void PrintNode(const TiXmlNode &node, int depth, std::string &out);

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

void PrintElement(const TiXmlElement &element, int depth, std::string &out)
{
    Indent(out, depth);
    out += '<';
    out += element.Value();
    for (const TiXmlAttribute *attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
        out += ' ';
        attribute->Print(nullptr, depth, &out);
    }
    const TiXmlNode *first = element.FirstChild();
    if (!first) {
        out += " />";
    } else if (first == element.LastChild() && first->ToText()) {
        out += '>';
        PrintNode(*first, depth + 1, out);
        out += "</";
        out += element.Value();
        out += '>';
    } else {
        out += '>';
        for (const TiXmlNode *child = first; child; child = child->NextSibling()) {
            if (!child->ToText()) out += '\n';
            PrintNode(*child, depth + 1, out);
        }
        out += '\n';
        Indent(out, depth);
        out += "</";
        out += element.Value();
        out += '>';
    }
}

void PrintText(const TiXmlText &text, int depth, std::string &out)
{
    if (text.CDATA()) {
        out += '\n';
        Indent(out, depth);
        out += "<![CDATA[";
        out += text.Value();
        out += "]]>\n";
    } else {
        TIXML_STRING encoded;
        TiXmlBase::EncodeString(text.ValueTStr(), &encoded);
        out += ProtectBlanks(encoded);
    }
}

// As the library prints it, except that the values are encoded as attribute values are: it
// writes them bare between double quotes, so a value holding a quote (read from single
// quotes or from a reference) would end early and its rest read back as something else.
void PrintDeclaration(const TiXmlDeclaration &declaration, std::string &out)
{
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

void PrintNode(const TiXmlNode &node, int depth, std::string &out)
{
    switch (node.Type()) {
    case TiXmlNode::TINYXML_ELEMENT:
        PrintElement(*node.ToElement(), depth, out);
        break;
    case TiXmlNode::TINYXML_TEXT:
        PrintText(*node.ToText(), depth, out);
        break;
    case TiXmlNode::TINYXML_COMMENT:
        Indent(out, depth);
        out += "<!--";
        out += node.Value();
        out += "-->";
        break;
    case TiXmlNode::TINYXML_DECLARATION:
        PrintDeclaration(*node.ToDeclaration(), out);
        break;
    case TiXmlNode::TINYXML_UNKNOWN:
        Indent(out, depth);
        out += '<';
        out += node.Value();
        out += '>';
        break;
    default:
        break;
    }
}

} // namespace

std::string PrintXmlDocument(const TiXmlDocument &document, bool byteOrderMark)
{
    std::string out;
    if (byteOrderMark) out += "\xEF\xBB\xBF";
    for (const TiXmlNode *node = document.FirstChild(); node; node = node->NextSibling()) {
        PrintNode(*node, 0, out);
        out += '\n';
    }
    return out;
}
