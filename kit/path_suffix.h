// A path with an ASCII suffix appended unit for unit: the names the module derives from a
// file's name (".cfg" beside the module, ".lock" and ".bad" beside the catalogue, a temporary
// file's ".tmp").
#pragma once

#include "kit/platform.h"

#include <string_view>

namespace kit {

inline WString WithSuffix(WString path, std::string_view ascii)
{
    path.reserve(path.size() + ascii.size());
    for (const char c : ascii) path += static_cast<WCHAR>(static_cast<unsigned char>(c));
    return path;
}

} // namespace kit
