// A whole small file's bytes, for the tool's own files and the module records.
#pragma once

#include "kit/platform.h"

#include <optional>
#include <string>

namespace zrpb {

// Nothing when the file cannot be opened or read, or is no file (a folder, a FIFO, a device).
std::optional<std::string> ReadFileBytes(const kit::WString &path);

// Whether anything (a file, a folder, a link) is at path.
bool FileIsThere(const kit::WString &path);

} // namespace zrpb
