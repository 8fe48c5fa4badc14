// What a strict XML 1.0 reader refuses in a file's characters: every character, written as
// UTF-8 or as a character reference, must be one of the Char production (tab, line feed,
// carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF).
#pragma once

#include <string>

namespace regtest {

// "" when every character of bytes is one XML 1.0 can hold; otherwise what the first one is
// and at which byte offset.
std::string FirstNonXmlCharacter(const std::string &bytes);

} // namespace regtest
