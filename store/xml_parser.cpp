#include "store/xml_parser.h"

#include "store/byte_order_mark.h"
#include "store/xml_well_formedness.h"

#include <cstring>

namespace {

// The most bytes that can follow the lead byte of a UTF-8 character.
constexpr size_t kUtf8LongestTail = 3;

bool OnlyBlanks(const char *p)
{
    if (!p) return true;
    if (std::strncmp(p, kUtf8ByteOrderMark.data(), kUtf8ByteOrderMark.size()) == 0) p += kUtf8ByteOrderMark.size();
    p += std::strspn(p, " \t\n\r");
    return *p == 0;
}

bool StartsWith(const std::string &text, size_t at, const char *prefix)
{
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// The parser takes a start tag only for a letter, an underscore or a byte of a multi-byte
// character after "<"; anything else becomes an unknown node, which does not nest.
bool StartsElementName(unsigned char c) { return c >= 0x80 || c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// The offset of the first of chars at or after from, or text.size(). A NUL byte in text is
// passed over (strcspn would stop there).
size_t FindFirstOf(const std::string &text, size_t from, const char *chars)
{
    while (from < text.size()) {
        from += std::strcspn(text.c_str() + from, chars);
        if (from >= text.size() || text[from] != '\0') return from;
        ++from;
    }
    return text.size();
}

size_t After(const std::string &text, size_t from, const char *terminator)
{
    size_t found = text.find(terminator, from);
    return found == std::string::npos ? text.size() : found + std::strlen(terminator);
}

// CR LF and lone CR become LF; reading stops at a NUL byte, as in the library's loader. The
// text has room for the parser's tail of NULs (ParseXmlDocument).
std::string NormalizedLineEnds(const std::string &bytes, bool &hadNul)
{
    const char *p = bytes.data();
    const char *nul = static_cast<const char *>(std::memchr(p, 0, bytes.size()));
    hadNul = nul != nullptr;
    const char *end = nul ? nul : p + bytes.size();
    std::string text;
    text.reserve(static_cast<size_t>(end - p) + kUtf8LongestTail);
    while (p < end) {
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (!cr) {
            text.append(p, end);
            break;
        }
        text.append(p, cr);
        text += '\n';
        p = cr + 1;
        if (p < end && *p == '\n') ++p;
    }
    return text;
}

bool HasLineEndsOrNul(const std::string &bytes)
{
    return std::memchr(bytes.data(), '\r', bytes.size()) || std::memchr(bytes.data(), 0, bytes.size());
}

// Whether the last bytes, as many as a lead byte's tail, are ASCII.
bool EndsInAscii(const std::string &text)
{
    for (size_t i = text.size() > kUtf8LongestTail ? text.size() - kUtf8LongestTail : 0; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// An "&" that starts none of the references the library reads: it drops such an "&" from the
// text (and a file that holds one is not well-formed).
bool IsStrayAmpersand(const std::string &text, size_t at)
{
    static const char *const kNamed[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    if (at + 1 < text.size() && text[at + 1] == '#') return false; // the parser judges those
    for (const char *named : kNamed)
        if (StartsWith(text, at, named)) return false;
    return true;
}

// Where an "&" stands matters only for a stray one: without any, EscapeStrayAmpersands has
// nothing to escape.
bool HasStrayAmpersand(const std::string &text)
{
    for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1))
        if (IsStrayAmpersand(text, at)) return true;
    return false;
}

// Writes every stray "&" in element text and in quoted attribute values as "&amp;", so that
// reading keeps it. Comments, CDATA sections and other markup keep theirs. Returns whether
// there was any.
bool EscapeStrayAmpersands(std::string &text)
{
    std::string escaped;
    bool any = false;
    size_t copied = 0;
    const auto escapeAt = [&](size_t at) {
        escaped.append(text, copied, at - copied);
        escaped += "&amp;";
        copied = at + 1;
        any = true;
    };
    const size_t size = text.size();
    for (size_t i = 0; (i = FindFirstOf(text, i, "&<")) < size;) {
        if (text[i] == '&') {
            if (IsStrayAmpersand(text, i)) escapeAt(i);
            ++i;
        } else if (StartsWith(text, i, "<!--")) {
            i = After(text, i + 4, "-->");
        } else if (StartsWith(text, i, "<![CDATA[")) {
            i = After(text, i + 9, "]]>");
        } else if (i + 1 < size && StartsElementName(static_cast<unsigned char>(text[i + 1]))) {
            for (++i; (i = FindFirstOf(text, i, "\"'>")) < size;) {
                const char quote = text[i];
                if (quote == '>') {
                    ++i;
                    break;
                }
                // A quoted value runs to its closing quote, or to the end.
                const char stops[] = {quote, '&', '\0'};
                while ((i = FindFirstOf(text, i + 1, stops)) < size && text[i] != quote)
                    if (IsStrayAmpersand(text, i)) escapeAt(i);
                if (i < size) ++i;
            }
        } else {
            i = After(text, i + 1, ">");
        }
    }
    if (!any) return false;
    escaped.append(text, copied, std::string::npos);
    text.swap(escaped);
    return true;
}

} // namespace

size_t FindTooDeepElement(const std::string &text, size_t limit)
{
    size_t depth = 0;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string::npos) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == '!' && StartsWith(text, i, "<!--")) {
            i = After(text, i + 4, "-->");
        } else if (next == '!' && StartsWith(text, i, "<![CDATA[")) {
            i = After(text, i + 9, "]]>");
        } else if (next == '/') {
            if (depth > 0) --depth;
            const size_t end = text.find('>', i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (i + 1 < text.size() && StartsElementName(static_cast<unsigned char>(next))) {
            size_t start = i;
            bool empty = false;
            for (++i; (i = FindFirstOf(text, i, "\"'>")) < text.size();) {
                if (text[i] == '>') {
                    empty = text[i - 1] == '/';
                    ++i;
                    break;
                }
                // A quoted value runs to its closing quote, or to the end.
                const size_t closing = text.find(text[i], i + 1);
                i = closing == std::string::npos ? text.size() : closing + 1;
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
    // The library reads the bytes themselves as long as the guards change nothing, and a copy
    // from the first change on. A copy has room for the tail below.
    std::string copy;
    const std::string *text = &bytes;
    const auto own = [&]() -> std::string & {
        if (text != &copy) {
            copy.reserve(text->size() + kUtf8LongestTail);
            copy.assign(*text);
            text = &copy;
        }
        return copy;
    };
    bool complete = true;
    if (HasLineEndsOrNul(bytes)) {
        bool hadNul = false;
        copy = NormalizedLineEnds(bytes, hadNul);
        text = &copy;
        complete = !hadNul;
    }
    const size_t tooDeep = FindTooDeepElement(*text, g_maxXmlNesting);
    if (tooDeep != std::string::npos) {
        own().resize(tooDeep);
        complete = false;
    }
    if (HasStrayAmpersand(*text) && EscapeStrayAmpersands(own())) complete = false;
    if (text->empty()) return complete;
    // Whether the text is read as UTF-8 is known only once it is parsed, and this first
    // parse may meet a lead byte among the last three, which takes the library past the
    // terminating NUL. It always stops at the first NUL it lands on, and no step is longer
    // than a lead byte and its tail: NULs after the text keep every step inside the buffer.
    // Bytes without a lead byte among their last three need none.
    if (text != &copy && !EndsInAscii(*text)) own();
    const bool padded = text == &copy;
    if (padded) copy.append(kUtf8LongestTail, '\0');
    const char *rest = document.Parse(text->c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (IsUtf8Document(document, StartsWithByteOrderMark(*text))) {
        if (padded) copy.resize(copy.size() - kUtf8LongestTail);
        if (!HoldsOnlyXmlCharacters(*text)) {
            RepairXmlCharacters(own());
            complete = false;
            document.Clear();
            document.ClearError();
            rest = document.Parse(text->c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        }
    }
    // A file of blanks only is reported as empty; that loses nothing.
    if (document.Error())
        return complete && document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY && OnlyBlanks(text->c_str());
    return complete && OnlyBlanks(rest);
}
