// kit::RegistryKey: owns one open registry key and closes it when it goes.
#pragma once

#include "kit/platform.h"

#include <utility>

namespace kit {

class RegistryKey {
public:
    RegistryKey() noexcept = default;
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;
    RegistryKey(RegistryKey &&other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    ~RegistryKey() { Reset(); }

    void Reset() noexcept
    {
        if (HKEY key = std::exchange(m_key, nullptr)) RegCloseKey(key);
    }
    HKEY Get() const noexcept { return m_key; }

    // For out parameters: closes the key held before.
    HKEY *operator&() noexcept
    {
        Reset();
        return &m_key;
    }

private:
    HKEY m_key = nullptr;
};

} // namespace kit
