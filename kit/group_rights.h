// kit::GroupGrantsMoreThanEveryone: whether a file's group is given rights that everyone else
// lacks, so that a copy of the file under another group would shut that group's members out.
// On posix the group's mode bits against the others'; on Windows the primary group grants
// nothing by itself (the DACL names the groups, and is copied whole), so never.
#pragma once

#include "kit/platform.h"

namespace kit {

bool GroupGrantsMoreThanEveryone(const WString &path) noexcept;

} // namespace kit
