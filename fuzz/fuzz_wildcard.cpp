// Pattern and name from the bytes (widened byte for byte, the pattern up to the first NUL,
// the name up to the next) -> the file-name matcher. Checks what holds for every name: "*"
// and "*.*" match it, and so does a pattern without wildcards that equals it up to ASCII
// case.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using Text = std::basic_string<WCHAR>;

WCHAR FoldAscii(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c; }

bool EqualIgnoringAsciiCase(const Text &a, const Text &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](WCHAR x, WCHAR y) { return FoldAscii(x) == FoldAscii(y); });
}

Text TakeUpToNul(const uint8_t *&data, const uint8_t *end)
{
    const uint8_t *nul = std::find(data, end, 0);
    Text text(data, nul);
    data = nul == end ? end : nul + 1;
    return text;
}

void Require(bool holds)
{
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *end = data + size;
    Text pattern = TakeUpToNul(data, end);
    Text name = TakeUpToNul(data, end);

    BOOL matched = WincompatMatchFileName(pattern.c_str(), name.c_str());
    Require(matched == TRUE || matched == FALSE);
    Require(WincompatMatchFileName(OLESTR("*"), name.c_str()) == TRUE);
    Require(WincompatMatchFileName(OLESTR("*.*"), name.c_str()) == TRUE);
    if (pattern.find_first_of(OLESTR("*?")) == Text::npos && EqualIgnoringAsciiCase(pattern, name))
        Require(matched == TRUE);
    // The name as its own pattern, where it has no wildcards of its own.
    if (name.find_first_of(OLESTR("*?")) == Text::npos)
        Require(WincompatMatchFileName(name.c_str(), name.c_str()) == TRUE);
    return 0;
}
