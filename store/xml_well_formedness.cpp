#include "store/xml_well_formedness.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

const char kReplacementCharacter[] = "\xEF\xBF\xBD"; // U+FFFD

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the run of ASCII bytes that starts at text[i], eight bytes at a time.
size_t SkipAscii(const std::string &text, size_t i)
{
    const char *data = text.data();
    const size_t size = text.size();
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    for (uint64_t word; i + sizeof word <= size; i += sizeof word) {
        std::memcpy(&word, data + i, sizeof word);
        if (word & kHighBits) break;
    }
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
    return i;
}

bool StartsWithIgnoringCase(const char *text, const char *prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (!*text || std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// The length of the well-formed UTF-8 sequence at text[i] that is an XML character, or 0:
// a stray continuation byte, a lead byte without its continuation bytes, an overlong form, a
// surrogate, a code point beyond U+10FFFF, or the non-characters U+FFFE and U+FFFF.
size_t XmlCharacterLength(const std::string &text, size_t i)
{
    const auto byte = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    const auto continuation = [&](size_t k, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(k) >= low && byte(k) <= high;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead == 0xE0) return continuation(1, 0xA0) && continuation(2) ? 3 : 0;
    if (lead == 0xED) return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
    if (lead == 0xEF && byte(1) == 0xBF && (byte(2) == 0xBE || byte(2) == 0xBF)) return 0;
    if (lead >= 0xE1 && lead <= 0xEF) return continuation(1) && continuation(2) ? 3 : 0;
    if (lead == 0xF0) return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead == 0xF4) return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
    return 0;
}

// The length of the longest start of text that holds only XML characters (as
// XmlCharacterLength finds them).
size_t XmlCharactersUpTo(const std::string &text)
{
    size_t i = 0;
    while ((i = SkipAscii(text, i)) < text.size()) {
        const size_t length = XmlCharacterLength(text, i);
        if (length == 0) break;
        i += length;
    }
    return i;
}

// What each byte may be in a name: kNameStart, kNameCharacter, both or neither. Every byte of a
// multi-byte character counts as a letter, as the parser takes them.
constexpr unsigned char kNameStart = 1;
constexpr unsigned char kNameCharacter = 2;
constexpr std::array<unsigned char, 256> kNameBytes = [] {
    std::array<unsigned char, 256> bytes{};
    for (unsigned c = 0; c < bytes.size(); ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool start = c >= 0x80 || c == '_' || c == ':' || letter;
        const bool character = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
        bytes[c] = static_cast<unsigned char>((start ? kNameStart : 0) | (character ? kNameCharacter : 0));
    }
    return bytes;
}();

bool IsNameStart(unsigned char c) { return kNameBytes[c] & kNameStart; }
bool IsNameCharacter(unsigned char c) { return kNameBytes[c] & kNameCharacter; }

// The length of the XML name at text[from], 0 when none starts there.
size_t NameLength(const std::string &text, size_t from)
{
    if (from >= text.size() || !IsNameStart(static_cast<unsigned char>(text[from]))) return 0;
    size_t end = from + 1;
    while (end < text.size() && IsNameCharacter(static_cast<unsigned char>(text[end]))) ++end;
    return end - from;
}

} // namespace

bool IsXmlName(const std::string &name) { return !name.empty() && NameLength(name, 0) == name.size(); }

namespace {

bool HasBalancedQuotes(const std::string &text)
{
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    return quote == 0;
}

// "?target data?": a processing instruction whose target is a name other than "xml".
bool IsProcessingInstruction(const std::string &value)
{
    if (value.size() < 2 || value.front() != '?' || value.back() != '?') return false;
    const size_t target = NameLength(value, 1);
    if (target == 0 || value.size() - 1 < 1 + target) return false;
    if (target == 3 && StartsWithIgnoringCase(value.c_str() + 1, "xml")) return false;
    const size_t after = 1 + target;
    return after == value.size() - 1 || IsBlank(value[after]);
}

// "!DOCTYPE name ..." without an internal subset, whose quoted literals are complete.
bool IsDocumentTypeWithoutSubset(const std::string &value)
{
    const char keyword[] = "!DOCTYPE";
    const size_t length = sizeof keyword - 1;
    if (value.compare(0, length, keyword) != 0 || value.size() <= length || !IsBlank(value[length])) return false;
    size_t name = length;
    while (name < value.size() && IsBlank(value[name])) ++name;
    return NameLength(value, name) > 0 && value.find_first_of("[]<") == std::string::npos && HasBalancedQuotes(value);
}

bool IsEncodingName(const char *name)
{
    if (!std::isalpha(static_cast<unsigned char>(*name))) return false;
    for (const char *p = name + 1; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '.' && *p != '_' && *p != '-') return false;
    return true;
}

bool IsWellFormedDeclaration(const TiXmlDeclaration &declaration)
{
    const char *version = declaration.Version();
    if (std::strncmp(version, "1.", 2) != 0 || !version[2]) return false;
    for (const char *p = version + 2; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    const char *encoding = declaration.Encoding();
    const char *standalone = declaration.Standalone();
    return (!*encoding || IsEncodingName(encoding)) &&
           (!*standalone || std::strcmp(standalone, "yes") == 0 || std::strcmp(standalone, "no") == 0);
}

// U+FFFE and U+FFFF are well-formed UTF-8 that XML refuses: each is one character to replace.
size_t NonCharacterLength(const std::string &text, size_t i)
{
    return text.compare(i, 3, "\xEF\xBF\xBE") == 0 || text.compare(i, 3, "\xEF\xBF\xBF") == 0 ? 3 : 1;
}

bool RepairValue(TiXmlNode &node)
{
    if (HoldsOnlyXmlCharacters(node.ValueStr())) return false;
    std::string value = node.ValueStr();
    if (!RepairXmlCharacters(value)) return false;
    node.SetValue(value);
    return true;
}

// Removes the nodes that a well-formed file cannot hold and repairs the UTF-8 of the values
// that references brought in. Returns whether the document was left as it was.
bool KeepWellFormed(TiXmlNode &parent, bool utf8)
{
    bool unchanged = true;
    for (TiXmlNode *child = parent.FirstChild(); child;) {
        TiXmlNode *next = child->NextSibling();
        if (!IsWellFormedNode(*child)) {
            parent.RemoveChild(child);
            unchanged = false;
        } else {
            if (utf8 && child->Type() != TiXmlNode::TINYXML_DECLARATION && RepairValue(*child)) unchanged = false;
            if (TiXmlElement *element = child->ToElement()) {
                for (TiXmlAttribute *attribute = element->FirstAttribute(); attribute;) {
                    TiXmlAttribute *nextAttribute = attribute->Next();
                    if (!IsXmlName(attribute->NameTStr())) {
                        element->RemoveAttribute(attribute->Name());
                        unchanged = false;
                    } else if (utf8 && !HoldsOnlyXmlCharacters(attribute->ValueStr())) {
                        std::string value = attribute->ValueStr();
                        RepairXmlCharacters(value);
                        attribute->SetValue(value);
                        unchanged = false;
                    }
                    attribute = nextAttribute;
                }
                if (!KeepWellFormed(*element, utf8)) unchanged = false;
            }
        }
        child = next;
    }
    // Texts that a dropped node kept apart print as one, so they are read as one.
    if (!unchanged) {
        for (TiXmlNode *child = parent.FirstChild(); child;) {
            TiXmlNode *next = child->NextSibling();
            const TiXmlText *text = child->ToText();
            const TiXmlText *following = next ? next->ToText() : nullptr;
            if (text && following && !text->CDATA() && !following->CDATA()) {
                child->SetValue(child->ValueStr() + next->ValueStr());
                parent.RemoveChild(next);
            } else {
                child = next;
            }
        }
    }
    return unchanged;
}

} // namespace

bool DropWhatIsNotWellFormed(TiXmlDocument &document, bool byteOrderMark)
{
    return !KeepWellFormed(document, IsUtf8Document(document, byteOrderMark));
}

bool IsUtf8Document(const TiXmlDocument &document, bool byteOrderMark)
{
    if (byteOrderMark) return true;
    for (const TiXmlNode *node = document.FirstChild(); node; node = node->NextSibling()) {
        if (const TiXmlDeclaration *declaration = node->ToDeclaration()) {
            const char *encoding = declaration->Encoding();
            return !*encoding || StartsWithIgnoringCase(encoding, "UTF-8") || StartsWithIgnoringCase(encoding, "UTF8");
        }
    }
    return false;
}

bool IsWellFormedNode(const TiXmlNode &node)
{
    const TiXmlNode *parent = node.Parent();
    const bool topLevel = parent && parent->ToDocument();
    const auto elementBefore = [&] {
        for (const TiXmlNode *sibling = node.PreviousSibling(); sibling; sibling = sibling->PreviousSibling())
            if (sibling->ToElement()) return true;
        return false;
    };
    switch (node.Type()) {
    case TiXmlNode::TINYXML_ELEMENT:
        // One root element, with a name.
        return IsXmlName(node.ValueStr()) && (!topLevel || !elementBefore());
    case TiXmlNode::TINYXML_TEXT:
        return !topLevel;
    case TiXmlNode::TINYXML_COMMENT: {
        const std::string &text = node.ValueStr();
        return text.find("--") == std::string::npos && (text.empty() || text.back() != '-');
    }
    case TiXmlNode::TINYXML_DECLARATION:
        return topLevel && !node.PreviousSibling() && IsWellFormedDeclaration(*node.ToDeclaration());
    case TiXmlNode::TINYXML_UNKNOWN: {
        const std::string &value = node.ValueStr();
        if (IsProcessingInstruction(value)) return true;
        if (!topLevel || elementBefore() || !IsDocumentTypeWithoutSubset(value)) return false;
        for (const TiXmlNode *sibling = node.PreviousSibling(); sibling; sibling = sibling->PreviousSibling())
            if (sibling->ToUnknown() && IsDocumentTypeWithoutSubset(sibling->ValueStr())) return false;
        return true;
    }
    default:
        return false;
    }
}

bool HoldsOnlyXmlCharacters(const std::string &text) { return XmlCharactersUpTo(text) == text.size(); }

// What XmlCharacterLength refuses becomes U+FFFD: a non-character as a whole, any other
// refused byte by itself.
bool RepairXmlCharacters(std::string &text)
{
    size_t i = XmlCharactersUpTo(text);
    if (i == text.size()) return false;
    std::string repaired(text, 0, i);
    while (i < text.size()) {
        const size_t length = XmlCharacterLength(text, i);
        if (length == 0) {
            repaired += kReplacementCharacter;
            i += NonCharacterLength(text, i);
        } else {
            repaired.append(text, i, length);
            i += length;
        }
    }
    text.swap(repaired);
    return true;
}
