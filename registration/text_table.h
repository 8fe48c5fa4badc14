// CZRPBTextTable: the keyed texts of a description (visible names, descriptions, properties).
// Keys are matched ignoring the case of the ASCII letters only, and an entry keeps the key
// text it was first inserted with, so a later writer that differs in case amends the entry
// instead of adding a twin.
#pragma once

#include "kit/platform.h"

#include <map>

// Orders texts as a UTF-16 comparison after folding "A" to "Z" onto "a" to "z". Written out
// rather than taken from the C library, whose wide comparison follows the process locale
// (and on some platforms folds beyond ASCII): the order must be the same in every process
// that reads the catalogue.
struct AsciiFoldLess {
    using is_transparent = void;
    static int Compare(const WCHAR *left, const WCHAR *right) noexcept;
    bool operator()(const kit::WString &left, const kit::WString &right) const noexcept
    {
        return Compare(left.c_str(), right.c_str()) < 0;
    }
};

class CZRPBTextTable {
public:
    using Entries = std::map<kit::WString, kit::WString, AsciiFoldLess>;

    // Key and text are taken up to their first NUL. An existing entry whose key matches
    // ignoring case gets the new text and keeps its key.
    void Set(const WCHAR *key, const WCHAR *text);
    // Removes the entry whose key matches ignoring case; false when there was none.
    bool Remove(const WCHAR *key);
    // The entry's text, or null when no key matches.
    const kit::WString *Find(const WCHAR *key) const;

    const Entries &Items() const noexcept { return m_entries; }
    bool Empty() const noexcept { return m_entries.empty(); }
    size_t Size() const noexcept { return m_entries.size(); }

private:
    Entries m_entries;
};
