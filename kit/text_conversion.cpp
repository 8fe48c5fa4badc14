#include "kit/text_conversion.h"

#include <climits>

namespace kit {

namespace {

// The system counts in int.
int CountOf(size_t length)
{
    if (length > INT_MAX) AtlThrow(E_INVALIDARG);
    return static_cast<int>(length);
}

template <class Result, class From>
Result Converted(const From *text, size_t length, UINT codePage)
{
    Result result;
    if (length == 0) return result;
    ConvertText<typename Result::value_type>(text, CountOf(length), codePage, OnConversionFailure::Raise,
                                             [&result](int units) {
                                                 result.resize(static_cast<size_t>(units));
                                                 return result.data();
                                             });
    return result;
}

// The bounds of the second byte after each kind of lead byte; the later ones are 80..BF.
struct Utf8Lead {
    unsigned char from, to; // lead bytes
    int length;
    unsigned char secondFrom, secondTo;
};
constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF}, // no overlong three-byte forms
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, // no surrogates
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, // no overlong four-byte forms
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F}, // nothing above U+10FFFF
};

} // namespace

size_t FirstInvalidUtf8(const char *text, size_t length) noexcept
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t at = 0;
    while (at < length) {
        const unsigned char lead = bytes[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        const Utf8Lead *kind = nullptr;
        for (const Utf8Lead &candidate : kUtf8Leads)
            if (lead >= candidate.from && lead <= candidate.to) kind = &candidate;
        if (!kind || length - at < static_cast<size_t>(kind->length)) return at;
        if (bytes[at + 1] < kind->secondFrom || bytes[at + 1] > kind->secondTo) return at;
        for (int i = 2; i < kind->length; ++i)
            if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF) return at;
        at += static_cast<size_t>(kind->length);
    }
    return length;
}

std::string ToMultiByte(const WCHAR *text, size_t length, UINT codePage)
{
    return Converted<std::string>(text, length, codePage);
}

WString FromMultiByte(const char *text, size_t length, UINT codePage)
{
    return Converted<WString>(text, length, codePage);
}

} // namespace kit
