#include "module/plugin_base_module.h"

namespace {

// A shared object has no entry point that hands it its own handle, so the module finds it
// from an address inside itself as soon as it is loaded.
HINSTANCE OwnInstance() noexcept
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnInstance), &module);
    return module;
}

struct ModuleAttach {
    ModuleAttach() noexcept { theModule.DllMain(OwnInstance(), DLL_PROCESS_ATTACH, nullptr); }
};

ModuleAttach g_attach;

} // namespace
