// The characters XML 1.0 can hold (its Char production): tab, line feed, carriage return,
// U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to U+10FFFF. Strict XML readers refuse a whole
// file for one other character, written raw or as a character reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr bool IsXmlCharacter(uint32_t code) noexcept
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

struct NonXmlCharacter {
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t position = kNone; // in the text's own units; kNone when there is none
    uint32_t code = 0;
};

// The first character of a UTF-8 text that XML 1.0 cannot hold, at its byte offset. A byte that
// begins no well-formed sequence counts as one, with its own value as the code.
inline NonXmlCharacter FindNonXmlCharacter(std::string_view utf8) noexcept
{
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = [&](size_t k) { return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0u; };
        const unsigned lead = byte(0);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        bool whole = length != 0;
        for (size_t k = 1; whole && k < length; ++k) {
            whole = (byte(k) & 0xC0) == 0x80;
            code = (code << 6) | (byte(k) & 0x3F);
        }
        if (!whole || code < kSmallest[length]) return {i, lead};
        if (!IsXmlCharacter(code)) return {i, code};
        i += length;
    }
    return {};
}
