// The registry scripts compiled into the posix module, keyed by the resource ids that the
// win32 build gives them.
#pragma once

#include "kit/platform.h"

#include <span>

namespace collections {

struct RegistryScript {
    UINT id;
    const OLECHAR *text;
};

extern const std::span<const RegistryScript> kRegistryScripts;

} // namespace collections
