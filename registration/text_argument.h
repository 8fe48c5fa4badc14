// How the methods read their text arguments.
#pragma once

#include "kit/platform.h"

// A text that says nothing: null, or ending at its first unit.
inline bool IsMissingText(const OLECHAR *text) noexcept { return !text || !text[0]; }

// A text up to its first NUL; null gives the empty text.
inline kit::WString TextUpToNul(const OLECHAR *text) { return text ? kit::WString(text) : kit::WString(); }
