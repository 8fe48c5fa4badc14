// The indexes of long key lists: a version's readers look a key up through one instead of
// searching the list, and a version changed in place while nobody reads it keeps them true.
#pragma once

#include "store/shared_forms.h"

#include <string_view>
#include <typeindex>
#include <unordered_map>

class TiXmlElement;

// The first key of each name in a list of a version.
using KeyIndex = std::unordered_map<std::string_view, TiXmlElement *>;

// The type under which the indexes are kept among a version's forms.
std::type_index KeyIndexType() noexcept;

// The first key named name, byte for byte. forms: those of the version that keys belongs to,
// or null for a tree of one's own.
TiXmlElement *FindKeyElement(TiXmlElement *keys, std::string_view name, CSharedForms *forms = nullptr);

// A version changed in place keeps the indexes of its key lists true through the change
// (CXmlRegistry::OnTree): null when the list has none, or the tree is no such version's.
KeyIndex *IndexToChange(CSharedForms *forms, TiXmlElement *keys);

// Before a key leaves such a tree: the forms made from its own key lists go with it, so that
// none is found again by an element made later at the same address.
void ForgetFormsWithin(CSharedForms *forms, const TiXmlElement *key);
