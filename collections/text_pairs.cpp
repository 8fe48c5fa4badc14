#include "collections/text_pairs.h"

namespace collections {

const kit::WString *TextPairs::Find(const kit::WString &key) const noexcept
{
    auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : &found->second;
}

void TextPairs::Set(kit::WString key, kit::WString value)
{
    auto [position, inserted] = m_entries.try_emplace(std::move(key));
    if (inserted) {
        // An entry that cannot be given its place in the order is taken out again, so a
        // failed Set leaves the map as it was.
        try {
            m_order.push_back(position);
        } catch (...) {
            m_entries.erase(position);
            throw;
        }
    }
    position->second = std::move(value);
}

} // namespace collections
