// The texts the setters take: only what XML 1.0 can hold (store/xml_characters.h), so that every
// XML reader can read the catalogue. Surrogates count as one character when they form a pair and
// as a character XML cannot hold when they do not. Values read from an older file keep theirs,
// and the printer writes them back as it always did.
#pragma once

#include "store/xml_characters.h"

#include "kit/platform.h"

// The first character of text, up to its first NUL, that XML 1.0 cannot hold, at its position in
// UTF-16 units.
NonXmlCharacter FindNonXmlCharacter(const OLECHAR *text) noexcept;

// S_OK for a text XML 1.0 can hold (null included); otherwise E_INVALIDARG, with an error detail
// that names the character and its position: what says which argument it was ("the text", "the
// key").
HRESULT RefuseNonXmlText(const OLECHAR *text, const char *what) noexcept;
