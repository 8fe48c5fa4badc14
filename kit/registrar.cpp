// Carrying out a parsed registry script: register and unregister.
#include "kit/registrar.h"

#include "kit/handles.h"
#include "kit/text_conversion.h"

#include <new>

namespace {

using kit::ScriptKey;
using kit::ScriptKeyMode;
using kit::ScriptValue;

constexpr REGSAM kAccess = KEY_READ | KEY_WRITE;

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// A key or value that is already gone is what deleting wanted.
HRESULT FromDeleteStatus(LSTATUS status) { return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status); }

// The one early return of this file: a failed step ends the run with its HRESULT.
#define RETURN_IF_REG_FAILED(expression)  \
    do {                                  \
        HRESULT hr_ = (expression);       \
        if (FAILED(hr_)) return hr_;      \
    } while (false)

HRESULT SetValue(HKEY key, const WCHAR *name, const ScriptValue &value)
{
    return FromStatus(RegSetValueExW(key, name, 0, value.type, value.data.data(),
                                     static_cast<DWORD>(value.data.size())));
}

HRESULT RegisterKeys(HKEY parent, const std::vector<ScriptKey> &keys)
{
    for (const ScriptKey &key : keys) {
        if (key.mode == ScriptKeyMode::Delete || key.mode == ScriptKeyMode::ForceRemove)
            RETURN_IF_REG_FAILED(FromDeleteStatus(RegDeleteTreeW(parent, key.name.c_str())));
        if (key.mode == ScriptKeyMode::Delete) continue;
        kit::RegistryKey opened;
        RETURN_IF_REG_FAILED(FromStatus(RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                    kAccess, nullptr, &opened, nullptr)));
        if (key.defaultValue) RETURN_IF_REG_FAILED(SetValue(opened.Get(), nullptr, *key.defaultValue));
        for (const kit::ScriptNamedValue &named : key.values)
            RETURN_IF_REG_FAILED(SetValue(opened.Get(), named.name.c_str(), named.value));
        RETURN_IF_REG_FAILED(RegisterKeys(opened.Get(), key.subkeys));
    }
    return S_OK;
}

HRESULT HasSubkeys(HKEY key, bool &has)
{
    DWORD count = 0;
    RETURN_IF_REG_FAILED(FromStatus(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr)));
    has = count != 0;
    return S_OK;
}

HRESULT UnregisterKeys(HKEY parent, const std::vector<ScriptKey> &keys)
{
    for (const ScriptKey &key : keys) {
        if (key.mode == ScriptKeyMode::Delete) continue; // only registering deletes it
        bool keep = key.mode == ScriptKeyMode::NoRemove;
        {
            kit::RegistryKey opened;
            LSTATUS status = RegOpenKeyExW(parent, key.name.c_str(), 0, kAccess, &opened);
            if (status == ERROR_FILE_NOT_FOUND) continue;
            RETURN_IF_REG_FAILED(FromStatus(status));
            RETURN_IF_REG_FAILED(UnregisterKeys(opened.Get(), key.subkeys));
            for (const kit::ScriptNamedValue &named : key.values)
                RETURN_IF_REG_FAILED(FromDeleteStatus(RegDeleteValueW(opened.Get(), named.name.c_str())));
            if (keep) continue;
            bool foreign = false;
            RETURN_IF_REG_FAILED(HasSubkeys(opened.Get(), foreign));
            if (foreign) continue;
        }
        RETURN_IF_REG_FAILED(FromDeleteStatus(RegDeleteKeyW(parent, key.name.c_str())));
    }
    return S_OK;
}

#undef RETURN_IF_REG_FAILED

} // namespace

HRESULT CRegObject::AddReplacement(LPCOLESTR name, LPCOLESTR value) noexcept
{
    if (!name || !value) return E_INVALIDARG;
    try {
        m_replacements[kit::FoldReplacementName(name)] = value;
        return S_OK;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CRegObject::ClearReplacements() noexcept
{
    m_replacements.clear();
    return S_OK;
}

HRESULT CRegObject::StringRegister(LPCOLESTR script) noexcept
{
    if (!script) return E_INVALIDARG;
    return Run(kit::WString(script), true);
}

HRESULT CRegObject::StringUnregister(LPCOLESTR script) noexcept
{
    if (!script) return E_INVALIDARG;
    return Run(kit::WString(script), false);
}

HRESULT CRegObject::StringRegister(std::string_view script) noexcept { return Run(script, true); }

HRESULT CRegObject::StringUnregister(std::string_view script) noexcept { return Run(script, false); }

HRESULT CRegObject::Run(std::string_view script, bool registering) noexcept
{
    try {
        return Run(kit::FromMultiByte(script.data(), script.size(), CP_ACP), registering);
    } catch (const CAtlException &e) {
        return e.code();
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CRegObject::Run(const kit::WString &script, bool registering) noexcept
{
    try {
        kit::Script parsed;
        if (!kit::ParseScript(script, m_replacements, parsed)) return kSyntaxError;
        for (const kit::ScriptRoot &root : parsed) {
            HRESULT hr = registering ? RegisterKeys(root.key, root.keys) : UnregisterKeys(root.key, root.keys);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    } catch (const CAtlException &e) {
        return e.code();
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}
