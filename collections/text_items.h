// TextItems: the texts of a string list, in list order, and the reads that the list and
// its snapshots share.
#pragma once

#include "collections/bstr_text.h"

#include <limits>
#include <vector>

namespace collections {

using TextItems = std::vector<kit::WString>;

// Counts travel as LONGs; no collection grows past what a LONG can report (LONG, not the C
// library's long, which is wider on 64-bit posix).
inline constexpr size_t kMaxCount = static_cast<size_t>(std::numeric_limits<LONG>::max());

// GetCount of every collection: E_POINTER for a null out pointer.
inline HRESULT CountOut(size_t count, LONG *out) noexcept
{
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(count);
    return S_OK;
}

// GetItem of the list and its snapshots: the out pointer is nulled first; an index outside the
// list gives E_INVALIDARG.
inline HRESULT ItemOut(const TextItems &items, LONG index, BSTR *out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsIndexIn(index, items.size())) return E_INVALIDARG;
    CopyOut(items[static_cast<size_t>(index)], out);
    return S_OK;
}

} // namespace collections
