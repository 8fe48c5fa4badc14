// UTF-8 and UTF-16 coding with the replacement rules of the Windows conversions: each
// ill-formed piece (a maximal subpart of a UTF-8 sequence, a lone surrogate) becomes U+FFFD.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace wincompat {

constexpr char32_t kReplacementCharacter = 0xFFFD;

struct CodeStep {
    char32_t code;  // the code point, or U+FFFD for an ill-formed piece
    size_t length;  // units consumed, at least 1
    bool valid;
};

// Both take at least one unit (n > 0).
CodeStep DecodeUtf8(const unsigned char *s, size_t n);
CodeStep DecodeUtf16(const char16_t *s, size_t n);

size_t Utf8Length(char32_t code);
size_t Utf16Length(char32_t code);
// Write the encoding at out (room for Utf8Length / Utf16Length units) and return the end.
char *EncodeUtf8(char32_t code, char *out);
char16_t *EncodeUtf16(char32_t code, char16_t *out);

std::string ToUtf8(const char16_t *s, size_t n);
std::string ToUtf8(const char16_t *s);
std::u16string ToUtf16(const char *s, size_t n);
std::u16string ToUtf16(const char *s);

} // namespace wincompat
