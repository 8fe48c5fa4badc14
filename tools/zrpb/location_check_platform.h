// The platform's half of the location check (location_check.h): one object judged in its
// role, then the folders above it. location_check_win32.cpp and location_check_posix.cpp
// implement it, each remembering the folders above that it has judged.
#pragma once

#include "tools/zrpb/location_check.h"

namespace zrpb {

class ObjectLocationCheck {
public:
    virtual ~ObjectLocationCheck() = default;
    // The object at path in its role, and the folders above it.
    virtual std::optional<UntrustedLocation> Check(const kit::WString &path, LocationRole role) = 0;
};

std::unique_ptr<ObjectLocationCheck> MakeObjectLocationCheck();

} // namespace zrpb
