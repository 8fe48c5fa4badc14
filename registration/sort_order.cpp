#include "registration/sort_order.h"

#include <cstdint>

namespace {

// The white space of the C library's "C" locale.
bool IsBlank(WCHAR unit) noexcept { return unit == ' ' || (unit >= '\t' && unit <= '\r'); }

} // namespace

LONG SortOrderFromText(const WCHAR *text) noexcept
{
    if (!text) return 0;
    while (IsBlank(*text)) ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';

    // The magnitude stops growing once it is past the range, however many digits follow.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (magnitude <= limit) magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > limit) magnitude = limit;
    return static_cast<LONG>(negative ? -magnitude : magnitude);
}
