// Crossing between the BSTRs of the interfaces and the texts the collections keep.
#pragma once

#include "kit/bstr.h"

namespace collections {

// The whole text of a BSTR, embedded NULs included; a null BSTR is the empty text, as
// OLE Automation reads it.
inline kit::WString TextOf(BSTR text) { return text ? kit::WString(text, SysStringLen(text)) : kit::WString(); }

// A new BSTR copy of text for the caller; an empty text gives an empty BSTR, never a null one.
inline void CopyOut(const kit::WString &text, BSTR *out) { *out = kit::BString(text).Detach(); }

// Positions arrive as signed LONGs; anything outside [0, count) is refused.
inline bool IsIndexIn(LONG index, size_t count) noexcept
{
    return index >= 0 && static_cast<size_t>(index) < count;
}

} // namespace collections
