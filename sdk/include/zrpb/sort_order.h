// The sort order IZRPBPluginInfo::GetSortOrder reports for a plugin without the "SortOrder"
// property: the largest order there is, so that such plugins come after every other in a
// category's list. A plugin may store that order itself, so the value alone does not tell
// whether the property is there.
#pragma once

#include <windows.h>

namespace zrpb {

inline constexpr LONG UnsortedOrder = 2147483647;

} // namespace zrpb
