// IZRStringReceiver and CStringManager: lazy conversion between the interfaces' UTF-16 text
// and the 8-bit text of one code page (the store uses UTF-8). Each form is made once, on
// first use, through kit's conversion core, and published by compare-exchange, so threads
// that ask at the same moment share one array; construction, ReceiveString and destruction
// are not thread-safe. Only std::bad_alloc leaves it: a text the system cannot convert gives
// the empty text.
#pragma once

#include "kit/text_conversion.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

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
    const WCHAR *GetUtf16() const { return Form(m_utf16, [this] { return MakeUtf16(); }); }
    // Never null.
    const char *GetUtf8() const { return Form(m_utf8, [this] { return Converted<char>(GetUtf16()); }); }

    void ReceiveString(const WCHAR *text) override
    {
        WCHAR *copy = CopyOf(text);
        Clear();
        m_utf16.store(copy, std::memory_order_release);
    }

private:
    template <class Unit>
    static Unit *CopyOf(const Unit *text, size_t length)
    {
        Unit *copy = new Unit[length + 1];
        std::copy_n(text, length, copy);
        copy[length] = 0;
        return copy;
    }

    template <class Unit>
    static Unit *CopyOf(const Unit *text)
    {
        return text ? CopyOf(text, std::char_traits<Unit>::length(text)) : nullptr;
    }

    // The whole zero-terminated text, terminator included, in one array of exactly its size.
    template <class To, class From>
    static To *Converted(const From *text)
    {
        std::unique_ptr<To[]> out;
        const int units = kit::ConvertText<To>(text, -1, CodePage, kit::OnConversionFailure::GiveEmpty, [&out](int n) {
            out.reset(new To[static_cast<size_t>(n)]);
            return out.get();
        });
        if (units == 0) return new To[1]{};
        out[static_cast<size_t>(units) - 1] = 0;
        return out.release();
    }

    // The BSTR comes first; no operation of this program stores one.
    WCHAR *MakeUtf16() const
    {
        if (m_bstr) return CopyOf<WCHAR>(m_bstr, SysStringLen(m_bstr));
        const char *narrow = m_utf8.load(std::memory_order_acquire);
        return narrow ? Converted<WCHAR>(narrow) : new WCHAR[1]{};
    }

    // The form once made; the loser of a race frees its array and takes the winner's.
    template <class Unit, class Make>
    static const Unit *Form(std::atomic<Unit *> &form, Make make)
    {
        Unit *existing = form.load(std::memory_order_acquire);
        if (existing) return existing;
        Unit *made = make();
        if (form.compare_exchange_strong(existing, made, std::memory_order_acq_rel, std::memory_order_acquire))
            return made;
        delete[] made;
        return existing;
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
    BSTR m_bstr = nullptr;
};

using CUtf8StringManager = CStringManager<CP_UTF8>;
