// The UTF-8 byte-order mark that may start the catalogue file. The same three bytes inside a
// text are the character U+FEFF, which is no mark there and has a name of its own.
#pragma once

#include <string_view>

inline constexpr std::string_view kUtf8ByteOrderMark{"\xEF\xBB\xBF", 3};
inline constexpr std::string_view kZeroWidthNoBreakSpaceUtf8 = kUtf8ByteOrderMark;

inline bool StartsWithByteOrderMark(std::string_view bytes) noexcept { return bytes.substr(0, 3) == kUtf8ByteOrderMark; }
