// TextPairs: the entries of a string map. Entries keep the order in which their keys first
// arrived; keys are compared unit by unit over their whole length, embedded NULs included, so
// two keys match only when a client could not tell them apart.
#pragma once

#include "kit/platform.h"

#include <map>
#include <vector>

namespace collections {

class TextPairs {
public:
    size_t Count() const noexcept { return m_order.size(); }

    // Key of the entry at position index (0 <= index < Count()).
    const kit::WString &KeyAt(size_t index) const noexcept { return m_order[index]->first; }
    const kit::WString &ValueAt(size_t index) const noexcept { return m_order[index]->second; }

    // The value stored under key, or null when there is none.
    const kit::WString *Find(const kit::WString &key) const noexcept;

    // A new key goes to the end; an existing key keeps its position and takes the new value.
    void Set(kit::WString key, kit::WString value);

private:
    using Entries = std::map<kit::WString, kit::WString>;

    Entries m_entries;
    // Positions into m_entries in arrival order; std::map nodes never move, so these stay valid.
    std::vector<Entries::const_iterator> m_order;
};

} // namespace collections
