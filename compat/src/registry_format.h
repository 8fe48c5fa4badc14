// The registry file's text form. ASCII lines:
//
//   wincompat-registry 1 <generation>
//   K <key id> <hive>\<name>\<name>...
//   V <type> =<value name> "<text>        (string types holding one terminating NUL)
//   V <type> =<value name> x<hex bytes>   (everything else)
//
// Keys come depth first, each followed by its values in their order. Inside names and texts
// every UTF-16 unit outside printable ASCII, and '%', is written %XXXX, so a field never
// holds a blank and any name or data survives the round trip. The generation changes with
// every write: a process that has seen it needs to read no further.
#pragma once

#include "registry_tree.h"

#include <string>

namespace wincompat::registry {

std::string FormatRegistry(const Tree &tree, const std::string &generation);
// False for text that is not a registry file; the tree is then left empty.
bool ParseRegistry(const std::string &text, Tree &tree, std::string &generation);
// The generation named by a file's first line, or an empty text when that line is not a header.
std::string GenerationOfHeader(const std::string &firstLine);

} // namespace wincompat::registry
