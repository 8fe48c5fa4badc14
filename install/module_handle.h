// ModuleHandle: owns one reference on a loaded module, given back with FreeLibrary.
#pragma once

#include "kit/platform.h"

#include <utility>

namespace install {

class ModuleHandle {
public:
    explicit ModuleHandle(HMODULE module) noexcept : m_module(module) {}
    ModuleHandle(const ModuleHandle &) = delete;
    ModuleHandle &operator=(const ModuleHandle &) = delete;
    ~ModuleHandle() { Reset(); }

    // Unloading is a step of the installation (each module goes before the next one is
    // loaded), so it can be done ahead of the end of the scope.
    void Reset() noexcept
    {
        if (HMODULE module = std::exchange(m_module, nullptr)) FreeLibrary(module);
    }

    HMODULE Get() const noexcept { return m_module; }
    explicit operator bool() const noexcept { return m_module != nullptr; }

private:
    HMODULE m_module;
};

} // namespace install
