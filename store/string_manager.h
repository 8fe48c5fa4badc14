// IZRStringReceiver and CStringManager: lazy conversion between the interfaces' UTF-16 text
// and the 8-bit text of one code page (the store uses UTF-8). Each form is made once, on
// first use, and published by compare-exchange, so threads that ask at the same moment share
// one array; construction, ReceiveString and destruction are not thread-safe.
#pragma once

#include "kit/platform.h"

#include <atomic>
#include <cstring>
#include <new>

class IZRStringReceiver {
public:
    virtual ~IZRStringReceiver() = default;
    virtual void ReceiveString(const WCHAR *text) = 0;
};

template <UINT CodePage>
class CStringManager : public IZRStringReceiver {
public:
    // A null text leaves every form null; the getters then give empty strings.
    explicit CStringManager(const char *text) : m_utf8(CopyOf(text)) {}
    explicit CStringManager(const WCHAR *text) : m_utf16(CopyOf(text)) {}
    CStringManager(const CStringManager &) = delete;
    CStringManager &operator=(const CStringManager &) = delete;
    ~CStringManager() override { Clear(); }

    // Never null.
    const WCHAR *GetUtf16() const
    {
        if (WCHAR *existing = m_utf16.load(std::memory_order_acquire)) return existing;
        return Publish(m_utf16, MakeUtf16());
    }

    // Never null.
    const char *GetUtf8() const
    {
        if (char *existing = m_utf8.load(std::memory_order_acquire)) return existing;
        return Publish(m_utf8, MakeUtf8());
    }

    void ReceiveString(const WCHAR *text) override
    {
        WCHAR *copy = CopyOf(text);
        Clear();
        m_utf16.store(copy, std::memory_order_release);
    }

private:
    template <class Unit>
    static size_t LengthOf(const Unit *text)
    {
        size_t length = 0;
        while (text[length]) ++length;
        return length;
    }

    template <class Unit>
    static Unit *CopyOf(const Unit *text)
    {
        if (!text) return nullptr;
        size_t length = LengthOf(text);
        Unit *copy = new Unit[length + 1];
        std::memcpy(copy, text, (length + 1) * sizeof(Unit));
        return copy;
    }

    template <class Unit>
    static Unit *Terminator()
    {
        Unit *empty = new Unit[1];
        empty[0] = 0;
        return empty;
    }

    // The loser of the race frees its array and takes the winner's.
    template <class Unit>
    static const Unit *Publish(std::atomic<Unit *> &form, Unit *made)
    {
        Unit *expected = nullptr;
        if (form.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire))
            return made;
        delete[] made;
        return expected;
    }

    WCHAR *MakeUtf16() const
    {
        if (m_bstr) {
            UINT length = SysStringLen(m_bstr);
            WCHAR *copy = new WCHAR[length + 1];
            std::memcpy(copy, m_bstr, length * sizeof(WCHAR));
            copy[length] = 0;
            return copy;
        }
        const char *narrow = m_utf8.load(std::memory_order_acquire);
        if (!narrow) return Terminator<WCHAR>();
        int units = MultiByteToWideChar(CodePage, 0, narrow, -1, nullptr, 0);
        if (units <= 0) return Terminator<WCHAR>();
        WCHAR *wide = new WCHAR[units];
        if (MultiByteToWideChar(CodePage, 0, narrow, -1, wide, units) != units) {
            delete[] wide;
            return Terminator<WCHAR>();
        }
        wide[units - 1] = 0;
        return wide;
    }

    char *MakeUtf8() const
    {
        const WCHAR *wide = GetUtf16();
        int bytes = WideCharToMultiByte(CodePage, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0) return Terminator<char>();
        char *narrow = new char[bytes];
        if (WideCharToMultiByte(CodePage, 0, wide, -1, narrow, bytes, nullptr, nullptr) != bytes) {
            delete[] narrow;
            return Terminator<char>();
        }
        narrow[bytes - 1] = 0;
        return narrow;
    }

    void Clear() noexcept
    {
        delete[] m_utf16.exchange(nullptr);
        delete[] m_utf8.exchange(nullptr);
        SysFreeString(m_bstr);
        m_bstr = nullptr;
    }

    mutable std::atomic<WCHAR *> m_utf16{nullptr};
    mutable std::atomic<char *> m_utf8{nullptr};
    // Never set by this program; when present it is the first source of the UTF-16 form.
    BSTR m_bstr = nullptr;
};

using CUtf8StringManager = CStringManager<CP_UTF8>;
