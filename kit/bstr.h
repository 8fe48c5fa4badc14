// kit::BString: owns one BSTR. Copies of non-null text that the system cannot allocate raise
// CAtlException(E_OUTOFMEMORY); a null text gives a null BSTR without failure.
#pragma once

#include "kit/atl_exception.h"

#include <utility>

namespace kit {

class BString {
public:
    BString() noexcept = default;
    explicit BString(const OLECHAR *text) : m_s(Copy(text)) {}
    BString(const OLECHAR *text, UINT length) : m_s(CopyLen(text, length)) {}
    explicit BString(const WString &text) : m_s(CopyLen(text.data(), static_cast<UINT>(text.size()))) {}
    BString(const BString &other) : m_s(other.m_s ? CopyLen(other.m_s, other.Length()) : nullptr) {}
    BString(BString &&other) noexcept : m_s(std::exchange(other.m_s, nullptr)) {}
    ~BString() { Reset(); }

    BString &operator=(BString other) noexcept
    {
        std::swap(m_s, other.m_s);
        return *this;
    }

    static BString Attach(BSTR s) noexcept
    {
        BString holder;
        holder.m_s = s;
        return holder;
    }
    BSTR Detach() noexcept { return std::exchange(m_s, nullptr); }
    void Reset() noexcept { SysFreeString(std::exchange(m_s, nullptr)); }

    BSTR Get() const noexcept { return m_s; }
    UINT Length() const noexcept { return SysStringLen(m_s); }
    bool IsNull() const noexcept { return m_s == nullptr; }
    WString Text() const { return m_s ? WString(m_s, Length()) : WString(); }

    // For out parameters: frees the current string first.
    BSTR *operator&() noexcept
    {
        Reset();
        return &m_s;
    }

    // A new copy for an out parameter, owned by the receiver.
    BSTR CopyOut() const { return m_s ? CopyLen(m_s, Length()) : nullptr; }

    static BSTR Copy(const OLECHAR *text)
    {
        if (!text) return nullptr;
        BSTR s = SysAllocString(text);
        if (!s) AtlThrow(E_OUTOFMEMORY);
        return s;
    }
    static BSTR CopyLen(const OLECHAR *text, UINT length)
    {
        if (!text) return nullptr;
        BSTR s = SysAllocStringLen(text, length);
        if (!s) AtlThrow(E_OUTOFMEMORY);
        return s;
    }

private:
    BSTR m_s = nullptr;
};

} // namespace kit
