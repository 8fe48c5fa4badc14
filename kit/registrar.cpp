// Carrying out a parsed registry script: register and unregister.
#include "kit/registrar.h"

#include "kit/com_boundary.h"
#include "kit/handles.h"
#include "kit/text_conversion.h"

namespace {

using kit::ScriptKey;
using kit::ScriptKeyMode;
using kit::ScriptValue;

constexpr REGSAM kAccess = KEY_READ | KEY_WRITE;

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// A key or value that is already gone is what deleting wanted.
HRESULT FromDeleteStatus(LSTATUS status) { return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status); }

HRESULT SetValue(HKEY key, const WCHAR *name, const ScriptValue &value)
{
    return FromStatus(RegSetValueExW(key, name, 0, value.type, value.data.data(),
                                     static_cast<DWORD>(value.data.size())));
}

HRESULT RegisterKeys(HKEY parent, const std::vector<ScriptKey> &keys)
{
    for (const ScriptKey &key : keys) {
        if (key.mode == ScriptKeyMode::Delete || key.mode == ScriptKeyMode::ForceRemove)
            ZRPB_RETURN_IF_FAILED(FromDeleteStatus(RegDeleteTreeW(parent, key.name.c_str())));
        if (key.mode == ScriptKeyMode::Delete) continue;
        kit::RegistryKey opened;
        ZRPB_RETURN_IF_FAILED(FromStatus(RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                    kAccess, nullptr, &opened, nullptr)));
        if (key.defaultValue) ZRPB_RETURN_IF_FAILED(SetValue(opened.Get(), nullptr, *key.defaultValue));
        for (const kit::ScriptNamedValue &named : key.values)
            ZRPB_RETURN_IF_FAILED(SetValue(opened.Get(), named.name.c_str(), named.value));
        ZRPB_RETURN_IF_FAILED(RegisterKeys(opened.Get(), key.subkeys));
    }
    return S_OK;
}

HRESULT HasSubkeys(HKEY key, bool &has)
{
    DWORD count = 0;
    ZRPB_RETURN_IF_FAILED(FromStatus(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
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
            ZRPB_RETURN_IF_FAILED(FromStatus(status));
            ZRPB_RETURN_IF_FAILED(UnregisterKeys(opened.Get(), key.subkeys));
            for (const kit::ScriptNamedValue &named : key.values)
                ZRPB_RETURN_IF_FAILED(FromDeleteStatus(RegDeleteValueW(opened.Get(), named.name.c_str())));
            if (keep) continue;
            bool foreign = false;
            ZRPB_RETURN_IF_FAILED(HasSubkeys(opened.Get(), foreign));
            if (foreign) continue;
        }
        ZRPB_RETURN_IF_FAILED(FromDeleteStatus(RegDeleteKeyW(parent, key.name.c_str())));
    }
    return S_OK;
}

} // namespace

HRESULT CRegObject::AddReplacement(LPCOLESTR name, LPCOLESTR value) noexcept
{
    if (!name || !value) return E_INVALIDARG;
    return kit::ComBoundary([&] {
        m_replacements[kit::FoldReplacementName(name)] = value;
        return S_OK;
    });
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
    return kit::ComBoundary([&] { return Run(kit::FromMultiByte(script.data(), script.size(), CP_ACP), registering); });
}

HRESULT CRegObject::Run(const kit::WString &script, bool registering) noexcept
{
    return kit::ComBoundary([&]() -> HRESULT {
        kit::Script parsed;
        if (!kit::ParseScript(script, m_replacements, parsed)) return kSyntaxError;
        for (const kit::ScriptRoot &root : parsed)
            ZRPB_RETURN_IF_FAILED(registering ? RegisterKeys(root.key, root.keys) : UnregisterKeys(root.key, root.keys));
        return S_OK;
    });
}
