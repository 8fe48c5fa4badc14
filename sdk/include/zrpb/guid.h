// Identifiers written once, as text: a plugin's CLSID, the categories it registers in and
// the interfaces it implements are GUID constants made at compile time from the registry
// form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", so the text in a comment or a catalogue file
// and the value in code cannot drift apart.
//
//     inline constexpr GUID CATID_Decoders = zrpb::MakeGuid("{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}");
//
// A text that is not a braced GUID fails the compilation of a constexpr definition.
#pragma once

#include <windows.h>

#include <stdexcept>

namespace zrpb {

namespace detail {

constexpr unsigned HexDigit(char c)
{
    return c >= '0' && c <= '9'   ? unsigned(c - '0')
           : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
           : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                  : throw std::invalid_argument("not a hexadecimal digit");
}

// The value of count hexadecimal digits from text[at].
constexpr unsigned long long HexValue(const char *text, int at, int count)
{
    unsigned long long value = 0;
    for (int i = 0; i < count; ++i) value = value * 16 + HexDigit(text[at + i]);
    return value;
}

constexpr bool IsGuidText(const char (&text)[39])
{
    if (text[0] != '{' || text[37] != '}' || text[38] != '\0') return false;
    for (int dash : {9, 14, 19, 24})
        if (text[dash] != '-') return false;
    return true;
}

} // namespace detail

constexpr GUID MakeGuid(const char (&text)[39])
{
    if (!detail::IsGuidText(text)) throw std::invalid_argument("not a braced GUID");
    GUID guid{};
    guid.Data1 = static_cast<decltype(guid.Data1)>(detail::HexValue(text, 1, 8));
    guid.Data2 = static_cast<unsigned short>(detail::HexValue(text, 10, 4));
    guid.Data3 = static_cast<unsigned short>(detail::HexValue(text, 15, 4));
    guid.Data4[0] = static_cast<unsigned char>(detail::HexValue(text, 20, 2));
    guid.Data4[1] = static_cast<unsigned char>(detail::HexValue(text, 22, 2));
    for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<unsigned char>(detail::HexValue(text, 25 + 2 * i, 2));
    return guid;
}

} // namespace zrpb
