// Conversions between the interfaces' UTF-16 text and 8-bit text in a code page, all through
// one core (ConvertText) that measures and converts as the system does with flags 0, under a
// failure policy its caller chooses. The named conversions raise CAtlException
// (HRESULT_FROM_WIN32 of the system error); a caller that may let nothing but std::bad_alloc
// out takes the empty text instead.
#pragma once

#include "kit/atl_exception.h"

#include <string>

namespace kit {

// What a conversion does when the system cannot convert. Exhausted memory raises
// std::bad_alloc under either.
enum class OnConversionFailure { Raise, GiveEmpty };

namespace detail {

inline int SystemConvert(const WCHAR *text, int count, char *out, int room, UINT codePage)
{
    return WideCharToMultiByte(codePage, 0, text, count, out, room, nullptr, nullptr);
}

inline int SystemConvert(const char *text, int count, WCHAR *out, int room, UINT codePage)
{
    return MultiByteToWideChar(codePage, 0, text, count, out, room);
}

} // namespace detail

// Converts count units of text (-1: up to and with its terminator) into units of To: asks the
// system how many the result needs, has makeRoom(n) hand out room for exactly n, and converts
// into it. Returns the number of units written; when the system could not convert, raises
// CAtlException under Raise and returns 0 under GiveEmpty (makeRoom's room then holds nothing
// of use).
template <class To, class From, class MakeRoom>
int ConvertText(const From *text, int count, UINT codePage, OnConversionFailure failure, MakeRoom makeRoom)
{
    const int needed = detail::SystemConvert(text, count, static_cast<To *>(nullptr), 0, codePage);
    if (needed > 0) {
        To *room = makeRoom(needed);
        if (detail::SystemConvert(text, count, room, needed, codePage) == needed) return needed;
    }
    if (failure == OnConversionFailure::Raise) AtlThrowLastWin32();
    return 0;
}

std::string ToMultiByte(const WCHAR *text, size_t length, UINT codePage);
WString FromMultiByte(const char *text, size_t length, UINT codePage);

// Where the first byte lies that does not begin a well-formed UTF-8 sequence (RFC 3629: no
// overlong forms, no encoded surrogates, nothing above U+10FFFF, no stray or missing
// continuation bytes); length when every byte is in one. The conversions above take flags 0,
// as the file's own text has always been read, and so turn such bytes into U+FFFD: text from
// outside is checked with this first, and refused.
size_t FirstInvalidUtf8(const char *text, size_t length) noexcept;
inline size_t FirstInvalidUtf8(const std::string &text) noexcept { return FirstInvalidUtf8(text.data(), text.size()); }

inline std::string ToUtf8(const WString &text) { return ToMultiByte(text.data(), text.size(), CP_UTF8); }
inline WString FromUtf8(const std::string &text) { return FromMultiByte(text.data(), text.size(), CP_UTF8); }

} // namespace kit
