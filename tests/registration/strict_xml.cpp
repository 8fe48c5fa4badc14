#include "strict_xml.h"

#include <cstdio>
#include <cstdlib>

namespace regtest {

namespace {

bool IsXmlChar(unsigned long c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::string Describe(const char *what, unsigned long code, size_t offset)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s U+%04lX at byte %zu", what, code, offset);
    return text;
}

// The code point of the UTF-8 sequence at bytes[i], and its length; 0 for a broken one.
size_t Decode(const std::string &bytes, size_t i, unsigned long &code)
{
    const auto byte = [&](size_t k) { return i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u; };
    const unsigned lead = byte(0);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0) return 0;
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return code >= smallest[length] ? length : 0;
}

} // namespace

std::string FirstNonXmlCharacter(const std::string &bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        if (bytes.compare(i, 2, "&#") == 0) {
            const bool hex = i + 2 < bytes.size() && bytes[i + 2] == 'x';
            const size_t digits = i + (hex ? 3 : 2);
            const size_t end = bytes.find(';', digits);
            if (end != std::string::npos) {
                const unsigned long code = std::strtoul(bytes.substr(digits, end - digits).c_str(), nullptr, hex ? 16 : 10);
                if (!IsXmlChar(code)) return Describe("a reference to", code, i);
            }
        }
        unsigned long code = 0;
        const size_t length = Decode(bytes, i, code);
        if (length == 0) return Describe("a byte that is no UTF-8 of", static_cast<unsigned char>(bytes[i]), i);
        if (!IsXmlChar(code)) return Describe("the character", code, i);
        i += length;
    }
    return {};
}

} // namespace regtest
