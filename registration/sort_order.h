// The sort order of a description: its "SortOrder" property read as a decimal number.
#pragma once

#include "kit/platform.h"
#include "store/sort_order_text.h"

// The one order of an enumeration: ascending by sort order. Plugins of one order keep the order
// they come in (the file's), so whoever sorts with this sorts stably.
inline bool SortsBefore(LONG order, LONG other) noexcept { return order < other; }

// Reads text as store/sort_order_text.h says: the way the C library's _wtol does, except that
// a number beyond the 32-bit range gives the nearest end of the range.
LONG SortOrderFromText(const WCHAR *text) noexcept;
