#include "store/xml_parser.h"

#include <cctype>
#include <cstring>

namespace {

// The most bytes that can follow the lead byte of a UTF-8 character.
constexpr size_t kUtf8LongestTail = 3;
const char kReplacementCharacter[] = "\xEF\xBF\xBD"; // U+FFFD

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool OnlyBlanks(const char *p)
{
    if (!p) return true;
    if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    while (*p && IsBlank(*p)) ++p;
    return *p == 0;
}

bool StartsWith(const std::string &text, size_t at, const char *prefix)
{
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// The parser takes a start tag only for a letter, an underscore or a byte of a multi-byte
// character after "<"; anything else becomes an unknown node, which does not nest.
bool StartsElementName(unsigned char c) { return c >= 0x80 || c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

size_t After(const std::string &text, size_t from, const char *terminator)
{
    size_t found = text.find(terminator, from);
    return found == std::string::npos ? text.size() : found + std::strlen(terminator);
}

// CR LF and lone CR become LF; reading stops at a NUL byte, as in the library's loader.
std::string NormalizedLineEnds(const std::string &bytes, bool &hadNul)
{
    std::string text;
    text.reserve(bytes.size());
    hadNul = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == 0) {
            hadNul = true;
            break;
        }
        if (c == '\r') {
            text += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            text += c;
        }
    }
    return text;
}

bool StartsWithIgnoringCase(const char *text, const char *prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (!*text || std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// The library's choice: UTF-8 after a byte-order mark, or from the first declaration on
// when that names UTF-8 or no encoding at all; otherwise byte by byte.
bool ReadAsUtf8(const std::string &text, const TiXmlDocument &document)
{
    if (StartsWith(text, 0, "\xEF\xBB\xBF")) return true;
    for (const TiXmlNode *node = document.FirstChild(); node; node = node->NextSibling()) {
        if (const TiXmlDeclaration *declaration = node->ToDeclaration()) {
            const char *encoding = declaration->Encoding();
            return !*encoding || StartsWithIgnoringCase(encoding, "UTF-8") || StartsWithIgnoringCase(encoding, "UTF8");
        }
    }
    return false;
}

// Reading UTF-8, the library takes as many bytes as a lead byte announces, whatever they
// are: a lead byte without its continuation bytes swallows the markup after it (and what is
// printed of that no longer reads back the same), or runs past the end of the text. Such
// lead bytes become U+FFFD. Returns whether there was any.
bool ReplaceBrokenUtf8(std::string &text)
{
    std::string repaired;
    repaired.reserve(text.size());
    bool replaced = false;
    for (size_t i = 0; i < text.size();) {
        size_t length = static_cast<size_t>(TiXmlBase::utf8ByteTable[static_cast<unsigned char>(text[i])]);
        if (length == 0) length = 1;
        size_t continued = 1;
        while (continued < length && i + continued < text.size() &&
               (static_cast<unsigned char>(text[i + continued]) & 0xC0) == 0x80)
            ++continued;
        if (continued < length) {
            repaired += kReplacementCharacter;
            replaced = true;
            ++i;
        } else {
            repaired.append(text, i, length);
            i += length;
        }
    }
    if (replaced) text.swap(repaired);
    return replaced;
}

} // namespace

size_t FindTooDeepElement(const std::string &text, size_t limit)
{
    size_t depth = 0;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string::npos) {
        if (StartsWith(text, i, "<!--")) {
            i = After(text, i + 4, "-->");
        } else if (StartsWith(text, i, "<![CDATA[")) {
            i = After(text, i + 9, "]]>");
        } else if (StartsWith(text, i, "</")) {
            if (depth > 0) --depth;
            i = After(text, i + 2, ">");
        } else if (i + 1 < text.size() && StartsElementName(static_cast<unsigned char>(text[i + 1]))) {
            size_t start = i;
            char quote = 0;
            bool empty = false;
            for (++i; i < text.size(); ++i) {
                char c = text[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    empty = text[i - 1] == '/';
                    ++i;
                    break;
                }
            }
            if (!empty && ++depth > limit) return start;
        } else {
            i = After(text, i + 1, ">");
        }
    }
    return std::string::npos;
}

bool ParseXmlDocument(const std::string &bytes, TiXmlDocument &document)
{
    bool hadNul = false;
    std::string text = NormalizedLineEnds(bytes, hadNul);
    bool complete = !hadNul;
    size_t tooDeep = FindTooDeepElement(text, g_maxXmlNesting);
    if (tooDeep != std::string::npos) {
        text.resize(tooDeep);
        complete = false;
    }
    if (text.empty()) return complete;
    // Whether the text is read as UTF-8 is known only once it is parsed, and this first
    // parse may meet a lead byte among the last three, which takes the library past the
    // terminating NUL. It always stops at the first NUL it lands on: enough of them keep
    // every step inside the buffer.
    text.append(kUtf8LongestTail, '\0');
    const char *rest = document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (ReadAsUtf8(text, document)) {
        text.resize(text.size() - kUtf8LongestTail);
        if (ReplaceBrokenUtf8(text)) {
            complete = false;
            document.Clear();
            document.ClearError();
            rest = document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        }
    }
    // A file of blanks only is reported as empty; that loses nothing.
    if (document.Error()) return complete && document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY && OnlyBlanks(text.c_str());
    return complete && OnlyBlanks(rest);
}
