// What a script passes to a collection's Item: a text is a key, a number a position. Script
// variables arrive by reference, and numbers in whichever type the engine chose.
#pragma once

#include "kit/platform.h"

namespace collections {

struct KeyOrIndex {
    bool isKey = false;
    kit::WString key;
    LONG index = 0;
};

// DISP_E_TYPEMISMATCH for anything that is neither a text nor a whole number in LONG's range.
HRESULT ReadKeyOrIndex(const VARIANT &argument, KeyOrIndex &read);

} // namespace collections
