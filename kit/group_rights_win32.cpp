#include "kit/group_rights.h"

namespace kit {

bool GroupGrantsMoreThanEveryone(const WString &) noexcept { return false; }

} // namespace kit
