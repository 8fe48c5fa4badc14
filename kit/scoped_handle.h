// kit::ScopedHandle: owns one handle of any kind and gives it back when it goes. What a handle
// is, which value means "none" and how it is given back is said once per kind, in a traits
// type (kit/handles.h holds the project's kinds and their names):
//
//   struct Traits {
//       using Value = ...;                          // the handle type
//       static Value Invalid() noexcept;            // the value a holder starts and ends with
//       static bool IsValid(Value v) noexcept;      // whether v is something to give back
//       static void Close(Value v) noexcept;        // gives v back
//   };
//
// The template itself uses nothing of the platform; only the traits do.
#pragma once

#include <memory>
#include <utility>

namespace kit {

template <class Traits>
class ScopedHandle {
public:
    using Value = typename Traits::Value;

    ScopedHandle() noexcept = default;
    explicit ScopedHandle(Value value) noexcept : m_value(value) {}
    ScopedHandle(const ScopedHandle &) = delete;
    ScopedHandle &operator=(const ScopedHandle &) = delete;
    ScopedHandle(ScopedHandle &&other) noexcept : m_value(other.Release()) {}
    ScopedHandle &operator=(ScopedHandle &&other) noexcept
    {
        if (this != std::addressof(other)) Reset(other.Release());
        return *this;
    }
    ~ScopedHandle() { Reset(); }

    // Gives back the handle held before, if any, and holds value instead.
    void Reset(Value value = Traits::Invalid()) noexcept
    {
        Value old = std::exchange(m_value, value);
        if (Traits::IsValid(old)) Traits::Close(old);
    }
    // Hands the handle to the caller, who gives it back.
    Value Release() noexcept { return std::exchange(m_value, Traits::Invalid()); }

    Value Get() const noexcept { return m_value; }
    bool IsValid() const noexcept { return Traits::IsValid(m_value); }
    explicit operator bool() const noexcept { return IsValid(); }

    // For out parameters: gives back the handle held before, so reusing a holder never leaks.
    Value *operator&() noexcept
    {
        Reset();
        return &m_value;
    }

private:
    Value m_value = Traits::Invalid();
};

} // namespace kit
