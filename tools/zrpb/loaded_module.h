// LoadedModule: a module loaded with LoadLibraryW for the length of a scope, and its exports
// as typed functions.
#pragma once

#include "kit/platform.h"

#include <utility>

namespace zrpb {

class LoadedModule {
public:
    explicit LoadedModule(const kit::WString &path) noexcept : m_module(LoadLibraryW(path.c_str())) {}
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;
    ~LoadedModule()
    {
        if (m_module) FreeLibrary(m_module);
    }

    explicit operator bool() const noexcept { return m_module != nullptr; }

    // The export name as a function of type F, or null.
    template <class F>
    F Export(const char *name) const noexcept
    {
        // Through a plain function type: an exported address carries no signature.
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, name)));
    }

private:
    HMODULE m_module;
};

using DllInstallEntry = HRESULT(STDAPICALLTYPE *)(BOOL install, LPCWSTR commandLine);
using DllServerEntry = HRESULT(STDAPICALLTYPE *)();

} // namespace zrpb
