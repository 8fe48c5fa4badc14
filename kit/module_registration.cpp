#include "kit/module_registration.h"

#include "kit/registrar.h"
#include "kit/script_resource.h"

#include <new>

namespace kit {

WString DoubleSingleQuotes(const WString &text)
{
    WString doubled;
    doubled.reserve(text.size());
    for (WCHAR c : text) {
        doubled.push_back(c);
        if (c == u'\'') doubled.push_back(c);
    }
    return doubled;
}

HRESULT RunModuleScript(CAtlModule &module, HINSTANCE instance, UINT scriptId, bool registering) noexcept
{
    try {
        WCHAR path[MAX_PATH] = {};
        DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
        if (length == 0) return AtlHresultFromLastError();
        if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

        CRegObject registrar;
        HRESULT hr = module.AddCommonRGSReplacements(registrar);
        if (FAILED(hr)) return hr;
        // A DLL's path goes in unquoted; the doubling only protects the script's own quotes.
        const WString quoted = DoubleSingleQuotes(WString(path, length));
        if (FAILED(hr = registrar.AddReplacement(OLESTR("Module"), quoted.c_str()))) return hr;
        if (FAILED(hr = registrar.AddReplacement(OLESTR("Module_Raw"), quoted.c_str()))) return hr;

        std::string_view script;
        if (FAILED(hr = LoadRegistryScript(instance, scriptId, script))) return hr;
        return registering ? registrar.StringRegister(script) : registrar.StringUnregister(script);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (const CAtlException &e) {
        return e.code();
    }
}

} // namespace kit
