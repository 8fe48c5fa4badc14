#include "utf.h"

#include <cstring>

namespace wincompat {

namespace {

// The bytes that may follow each lead byte (Unicode's table of well-formed sequences): the
// second byte has its own range, the others are always 80..BF.
struct LeadRow {
    unsigned char first, last;  // lead byte range
    size_t trailing;
    unsigned char secondLow, secondHigh;
    char32_t leadMask;
};

constexpr LeadRow kLeadTable[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF, 0x1F},
    {0xE0, 0xE0, 2, 0xA0, 0xBF, 0x0F},
    {0xE1, 0xEC, 2, 0x80, 0xBF, 0x0F},
    {0xED, 0xED, 2, 0x80, 0x9F, 0x0F},  // ED A0..BF would encode a surrogate
    {0xEE, 0xEF, 2, 0x80, 0xBF, 0x0F},
    {0xF0, 0xF0, 3, 0x90, 0xBF, 0x07},
    {0xF1, 0xF3, 3, 0x80, 0xBF, 0x07},
    {0xF4, 0xF4, 3, 0x80, 0x8F, 0x07},  // nothing above U+10FFFF
};

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

CodeStep DecodeUtf8(const unsigned char *s, size_t n)
{
    unsigned char lead = s[0];
    if (lead < 0x80) return {lead, 1, true};
    for (const LeadRow &row : kLeadTable) {
        if (lead < row.first || lead > row.last) continue;
        char32_t code = lead & row.leadMask;
        for (size_t i = 1; i <= row.trailing; ++i) {
            unsigned char low = i == 1 ? row.secondLow : 0x80;
            unsigned char high = i == 1 ? row.secondHigh : 0xBF;
            if (i >= n || s[i] < low || s[i] > high) return {kReplacementCharacter, i, false};
            code = (code << 6) | (s[i] & 0x3F);
        }
        return {code, row.trailing + 1, true};
    }
    return {kReplacementCharacter, 1, false};
}

CodeStep DecodeUtf16(const char16_t *s, size_t n)
{
    char32_t unit = s[0];
    if (IsHighSurrogate(unit)) {
        if (n > 1 && IsLowSurrogate(s[1])) return {0x10000 + ((unit - 0xD800) << 10) + (s[1] - 0xDC00), 2, true};
        return {kReplacementCharacter, 1, false};
    }
    if (IsLowSurrogate(unit)) return {kReplacementCharacter, 1, false};
    return {unit, 1, true};
}

size_t Utf8Length(char32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }
size_t Utf16Length(char32_t code) { return code < 0x10000 ? 1 : 2; }

char *EncodeUtf8(char32_t code, char *out)
{
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

char16_t *EncodeUtf16(char32_t code, char16_t *out)
{
    if (code < 0x10000) {
        *out++ = static_cast<char16_t>(code);
    } else {
        code -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (code >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
    return out;
}

std::string ToUtf8(const char16_t *s, size_t n)
{
    std::string result;
    result.reserve(n);
    char buffer[4];
    for (size_t i = 0; i < n;) {
        CodeStep step = DecodeUtf16(s + i, n - i);
        result.append(buffer, EncodeUtf8(step.code, buffer));
        i += step.length;
    }
    return result;
}

std::string ToUtf8(const char16_t *s)
{
    size_t n = 0;
    while (s[n]) ++n;
    return ToUtf8(s, n);
}

std::u16string ToUtf16(const char *s, size_t n)
{
    std::u16string result;
    result.reserve(n);
    char16_t buffer[2];
    const auto *bytes = reinterpret_cast<const unsigned char *>(s);
    for (size_t i = 0; i < n;) {
        CodeStep step = DecodeUtf8(bytes + i, n - i);
        result.append(buffer, EncodeUtf16(step.code, buffer));
        i += step.length;
    }
    return result;
}

std::u16string ToUtf16(const char *s) { return ToUtf16(s, std::strlen(s)); }

} // namespace wincompat
