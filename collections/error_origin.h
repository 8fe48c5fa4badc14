// The origin that the collections give their error objects: the module's name as the source,
// the interface and the method.
#pragma once

#include "kit/error_info.h"

namespace collections {

inline constexpr const OLECHAR *kCollectionsErrorSource = OLESTR("ZRCollections");

inline kit::ErrorOrigin CollectionsOrigin(const IID &iid, const char *method) noexcept
{
    return {kCollectionsErrorSource, iid, method};
}

} // namespace collections
