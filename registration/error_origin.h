// The origin that the service, the description objects and the enumerator give their
// error objects: the module's name as the source, the interface and the method.
#pragma once

#include "kit/error_info.h"

inline constexpr const OLECHAR *kModuleErrorSource = OLESTR("ZRPluginBase");

inline kit::ErrorOrigin ModuleOrigin(const IID &iid, const char *method) noexcept
{
    return {kModuleErrorSource, iid, method};
}
