// The posix platform has no type libraries, so that part is empty (and its proxy/stub part is
// kit/proxy_stub_posix.cpp's empty one).
#include "collections/module_platform.h"

#include "kit/base_module.h"

namespace collections::platform {

namespace {

// There is no DLL entry point here to hand the kit its module instance; the module finds its
// own handle from one of its addresses when it is loaded.
HMODULE ThisModule() noexcept
{
    static const char anchor = 0;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}

const bool instanceRecorded = (AtlBaseModule().SetModuleInstance(ThisModule()), true);

} // namespace

HRESULT RegisterTypeLibrary(const kit::WString &) noexcept { return S_OK; }
HRESULT UnregisterTypeLibrary() noexcept { return S_OK; }

} // namespace collections::platform
