// CZRFComEnum: the walk of an enumerator interface with MoveNext and GetCurrent over a fixed
// list of items, once, from the front. Base is the interface implementation it serves, Copy
// the copy policy of the items (each item in the list owns what Copy gives it), Container the
// list. The class that completes it supplies the lock: these members take none.
#pragma once

#include "kit/platform.h"

template <class Base, class T, class Copy, class Container>
class CZRFComEnum : public Base {
public:
    STDMETHOD(MoveNext)(VARIANT_BOOL *more) override
    {
        if (!more) return E_POINTER;
        *more = VARIANT_FALSE;
        if (m_beforeFirst) {
            m_beforeFirst = false;
            m_cursor = m_items.begin();
        } else if (m_cursor != m_items.end()) {
            ++m_cursor;
        }
        *more = m_cursor != m_items.end() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // The item under the cursor, with a copy of its own; E_FAIL (the out pointer untouched)
    // before the first MoveNext and past the end.
    STDMETHOD(GetCurrent)(T *current) override
    {
        if (!current) return E_POINTER;
        if (m_beforeFirst || m_cursor == m_items.end()) return E_FAIL;
        return Copy::copy(current, &*m_cursor);
    }

protected:
    CZRFComEnum() = default;
    ~CZRFComEnum()
    {
        for (T &item : m_items) Copy::destroy(&item);
    }

    // Changes to the list restart the walk.
    void Restart() noexcept
    {
        m_beforeFirst = true;
        m_cursor = m_items.begin();
    }

    Container m_items;
    typename Container::iterator m_cursor = m_items.begin();
    bool m_beforeFirst = true;
};
