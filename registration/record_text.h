// RecordText: one text of a plugin record. Either a BSTR of its own (a record being written),
// or a view of text kept elsewhere for at least as long as the record: a decoded category keeps
// all its records' texts side by side in one block, so that walking an enumeration reads them
// in order instead of from wherever each was allocated. A copy always owns its text.
#pragma once

#include "kit/bstr.h"

#include <utility>

class RecordText {
public:
    RecordText() noexcept = default;
    explicit RecordText(kit::BString own) noexcept { Own(std::move(own)); }
    RecordText(const RecordText &other) : RecordText(kit::BString(other.m_text, other.m_length)) {}
    RecordText(RecordText &&other) noexcept
        : m_text(std::exchange(other.m_text, nullptr)), m_length(std::exchange(other.m_length, 0)),
          m_owned(std::exchange(other.m_owned, false))
    {
    }
    ~RecordText() { Release(); }
    RecordText &operator=(RecordText other) noexcept
    {
        std::swap(m_text, other.m_text);
        std::swap(m_length, other.m_length);
        std::swap(m_owned, other.m_owned);
        return *this;
    }
    RecordText &operator=(kit::BString own) noexcept
    {
        Release();
        Own(std::move(own));
        return *this;
    }

    // Shows length units at text (not null, NUL-terminated), which the caller keeps alive.
    void View(const OLECHAR *text, UINT length) noexcept
    {
        Release();
        m_text = text;
        m_length = length;
    }
    void Reset() noexcept { Release(); }

    // NUL-terminated; null for no text, as a null BSTR.
    const OLECHAR *Get() const noexcept { return m_text; }
    UINT Length() const noexcept { return m_length; }
    bool IsNull() const noexcept { return m_text == nullptr; }

    // A new BSTR for an out parameter, owned by the receiver; null for no text. Raises
    // CAtlException(E_OUTOFMEMORY) when it cannot be allocated.
    BSTR CopyOut() const { return kit::BString::CopyLen(m_text, m_length); }

private:
    void Own(kit::BString own) noexcept
    {
        m_length = own.Length();
        m_text = own.Detach();
        m_owned = m_text != nullptr;
    }
    void Release() noexcept
    {
        if (m_owned) SysFreeString(const_cast<OLECHAR *>(m_text));
        m_text = nullptr;
        m_length = 0;
        m_owned = false;
    }

    // A BSTR of its own when m_owned.
    const OLECHAR *m_text = nullptr;
    UINT m_length = 0;
    bool m_owned = false;
};
