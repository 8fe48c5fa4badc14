#include "collections/text_pairs.h"

namespace collections {

const kit::WString *TextPairs::Find(const kit::WString &key) const noexcept
{
    auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : &found->second;
}

void TextPairs::Set(kit::WString key, kit::WString value)
{
    // Reserve first, so that a failed allocation leaves both containers as they were.
    m_order.reserve(m_order.size() + 1);
    auto [position, inserted] = m_entries.try_emplace(std::move(key));
    position->second = std::move(value);
    if (inserted) m_order.push_back(position);
}

} // namespace collections
