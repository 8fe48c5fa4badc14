// The sub keys of a key with their names, in document order, in one pass over the key.
//
// Opening each listed name again with OpenKey would search the key's children once per name,
// which makes listing a category quadratic in its plugins. This walk finds each name's key
// as OpenKey would (the first key of that name), so a duplicated name is listed each time
// with that first key.
#pragma once

#include "store/xml_registry.h"

#include <vector>

struct SubKey {
    kit::WString name;
    CXmlRegistry key; // bound, on the same document as the parent
};

// Empty for an unbound key or one without sub keys.
std::vector<SubKey> ListSubKeys(const CXmlRegistry &parent);
