// kit::ComPtr: owns one reference on a COM interface. Taking the address for an out
// parameter releases what the holder had, so reusing a holder never leaks.
#pragma once

#include "kit/platform.h"

#include <utility>

namespace kit {

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference on p.
    explicit ComPtr(T *p) noexcept : m_p(p) { AddRefIfAny(); }
    ComPtr(const ComPtr &other) noexcept : m_p(other.m_p) { AddRefIfAny(); }
    ComPtr(ComPtr &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr &operator=(ComPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Adopts a reference the caller already owns.
    static ComPtr Attach(T *p) noexcept
    {
        ComPtr holder;
        holder.m_p = p;
        return holder;
    }
    T *Detach() noexcept { return std::exchange(m_p, nullptr); }

    void Reset() noexcept
    {
        if (T *p = std::exchange(m_p, nullptr)) p->Release();
    }

    T *Get() const noexcept { return m_p; }
    T *operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // For out parameters: releases the current reference first.
    T **ReleaseAndGetAddressOf() noexcept
    {
        Reset();
        return &m_p;
    }
    T **operator&() noexcept { return ReleaseAndGetAddressOf(); }
    void **AsOut() noexcept { return reinterpret_cast<void **>(ReleaseAndGetAddressOf()); }

    // Hands a new reference to an out pointer (which may be null: nothing is handed then).
    void CopyTo(T **out) const noexcept
    {
        if (!out) return;
        *out = m_p;
        if (m_p) m_p->AddRef();
    }

    template <class U>
    HRESULT QueryInterface(REFIID iid, ComPtr<U> &out) const noexcept
    {
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(iid, out.AsOut());
    }

private:
    void AddRefIfAny() noexcept
    {
        if (m_p) m_p->AddRef();
    }

    T *m_p = nullptr;
};

} // namespace kit
