// The names under which a description is stored below its plugin key. The reader and the
// commit share them, so that what is written is what is read back.
#pragma once

#include "kit/platform.h"

namespace layout {

inline const WCHAR Company[] = OLESTR("Company");
inline const WCHAR Product[] = OLESTR("Product");
inline const WCHAR Copyright[] = OLESTR("Copyright");
inline const WCHAR Version[] = OLESTR("Version");

inline const WCHAR VisibleNames[] = OLESTR("Visible Names");
inline const WCHAR Descriptions[] = OLESTR("Descriptions");
inline const WCHAR Properties[] = OLESTR("Properties");
inline const WCHAR Interfaces[] = OLESTR("Interfaces");

inline const WCHAR SortOrder[] = OLESTR("SortOrder");

} // namespace layout
