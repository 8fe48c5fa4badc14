// How a "SortOrder" text reads as a number: the way the C library's _wtol reads it (leading
// white space of the "C" locale, an optional sign, then decimal digits up to the first other
// character; no digits give 0), except that a number beyond the 32-bit range gives the nearest
// end of the range instead of whatever the platform's overflow makes of it. The reader sorts
// by it and the tool's checker reports texts that do not read as themselves; both take it
// from here, in their own code units.
#pragma once

#include "kit/platform.h"

#include <cstdint>

// What a description without a "SortOrder" property reports: the largest order there is, so that
// such plugins come after every other in a category's list. A plugin may store that order itself,
// so the value alone does not tell whether the property is there.
inline constexpr LONG UnsortedOrder = 2147483647;

struct SortOrderReading {
    LONG value;
    // The whole text is one decimal number within the range, so value says what it says.
    bool wholeNumber;
};

template <class Unit>
SortOrderReading ReadSortOrder(const Unit *text) noexcept
{
    if (!text) return {0, false};
    const auto blank = [](Unit unit) { return unit == ' ' || (unit >= '\t' && unit <= '\r'); };
    while (blank(*text)) ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';

    // The magnitude stops growing once it is past the range, however many digits follow.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    const Unit *digits = text;
    int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (magnitude <= limit) magnitude = magnitude * 10 + (*text - '0');
    const bool clamped = magnitude > limit;
    if (clamped) magnitude = limit;
    return {static_cast<LONG>(negative ? -magnitude : magnitude), text != digits && *text == 0 && !clamped};
}
