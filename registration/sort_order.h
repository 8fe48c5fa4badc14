// The sort order of a description: its "SortOrder" property read as a decimal number.
#pragma once

#include "kit/platform.h"

// What a description without a sort order reports: after every plugin that has one.
constexpr LONG UnsortedOrder = 2147483647;

// Reads text the way the C library's _wtol does (leading white space, an optional sign, then
// decimal digits up to the first other character; no digits give 0), except that a number
// beyond the 32-bit range gives the nearest end of the range instead of whatever the
// platform's overflow makes of it.
LONG SortOrderFromText(const WCHAR *text) noexcept;
