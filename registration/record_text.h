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
    RecordText(const RecordText &other) : m_own(other.m_text, other.m_length) { Follow(); }
    RecordText(RecordText &&other) noexcept
        : m_own(std::move(other.m_own)), m_text(std::exchange(other.m_text, nullptr)),
          m_length(std::exchange(other.m_length, 0))
    {
    }
    RecordText &operator=(RecordText other) noexcept
    {
        std::swap(m_own, other.m_own);
        std::swap(m_text, other.m_text);
        std::swap(m_length, other.m_length);
        return *this;
    }
    RecordText &operator=(kit::BString own) noexcept
    {
        m_own = std::move(own);
        Follow();
        return *this;
    }

    // Shows length units at text (not null, NUL-terminated), which the caller keeps alive.
    void View(const OLECHAR *text, UINT length) noexcept
    {
        m_own.Reset();
        m_text = text;
        m_length = length;
    }
    void Reset() noexcept { *this = kit::BString(); }

    // NUL-terminated; null for no text, as a null BSTR.
    const OLECHAR *Get() const noexcept { return m_text; }
    UINT Length() const noexcept { return m_length; }
    bool IsNull() const noexcept { return m_text == nullptr; }

    // A new BSTR for an out parameter, owned by the receiver; null for no text. Raises
    // CAtlException(E_OUTOFMEMORY) when it cannot be allocated.
    BSTR CopyOut() const { return kit::BString::CopyLen(m_text, m_length); }

private:
    void Follow() noexcept
    {
        m_text = m_own.Get();
        m_length = m_own.Length();
    }

    kit::BString m_own;
    const OLECHAR *m_text = nullptr;
    UINT m_length = 0;
};
