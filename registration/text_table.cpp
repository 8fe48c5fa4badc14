#include "registration/text_table.h"

namespace {

WCHAR FoldAscii(WCHAR unit) noexcept
{
    return (unit >= 'A' && unit <= 'Z') ? static_cast<WCHAR>(unit - 'A' + 'a') : unit;
}

kit::WString UpToNul(const WCHAR *text) { return text ? kit::WString(text) : kit::WString(); }

} // namespace

int AsciiFoldLess::Compare(const WCHAR *left, const WCHAR *right) noexcept
{
    for (;; ++left, ++right) {
        // Unsigned, as the units are: a text that is a prefix of another sorts first.
        const unsigned l = FoldAscii(*left);
        const unsigned r = FoldAscii(*right);
        if (l != r) return l < r ? -1 : 1;
        if (l == 0) return 0;
    }
}

void CZRPBTextTable::Set(const WCHAR *key, const WCHAR *text)
{
    kit::WString value = UpToNul(text);
    auto found = m_entries.find(UpToNul(key));
    if (found != m_entries.end())
        found->second = std::move(value);
    else
        m_entries.emplace(UpToNul(key), std::move(value));
}

bool CZRPBTextTable::Remove(const WCHAR *key) { return m_entries.erase(UpToNul(key)) != 0; }

const kit::WString *CZRPBTextTable::Find(const WCHAR *key) const
{
    auto found = m_entries.find(UpToNul(key));
    return found != m_entries.end() ? &found->second : nullptr;
}
