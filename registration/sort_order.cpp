#include "registration/sort_order.h"

#include "store/sort_order_text.h"

LONG SortOrderFromText(const WCHAR *text) noexcept { return ReadSortOrder(text).value; }
