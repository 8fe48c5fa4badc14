#include "tools/zrpb/registry_capture.h"

#include "tools/zrpb/command_error.h"

#include "kit/text_conversion.h"

#include <cstdio>
#include <vector>

namespace zrpb {

namespace {

const HKEY Redirected[] = {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
const char *const CaptureNames[] = {"Classes", "Machine", "User"};
// Where a class entry can be written, as (captured key, path below it).
const struct {
    int captured;
    const char *prefix;
} ClassPlaces[] = {{0, ""}, {1, "Software\\Classes\\"}, {2, "Software\\Classes\\"}};

kit::WString CaptureRoot(const std::string &token)
{
    return kit::FromUtf8("Software\\ZRPluginBase\\Validation\\" + token);
}

std::optional<kit::WString> ReadText(HKEY key, const WCHAR *name)
{
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    std::vector<WCHAR> text(bytes / sizeof(WCHAR) + 1, 0);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return kit::WString(text.data());
}

std::optional<ClassEntry> ReadClass(HKEY root, const kit::WString &path, bool captured)
{
    kit::RegistryKey key;
    if (!root || RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    ClassEntry entry;
    entry.captured = captured;
    entry.server = ReadText(key.Get(), nullptr).value_or(kit::WString());
    entry.threadingModel = ReadText(key.Get(), kit::FromUtf8("ThreadingModel").c_str());
    return entry;
}

// The values below key, one a line with its key's path: keys left empty (the CLSID key after its
// last class went) are no registration.
void Dump(HKEY key, const std::string &path, std::string &out)
{
    for (DWORD i = 0;; ++i) {
        WCHAR name[16384];
        DWORD length = 16384, type = 0, bytes = 0;
        if (RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
        std::vector<BYTE> data(bytes);
        length = 16384;
        if (RegEnumValueW(key, i, name, &length, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS) break;
        std::string hex;
        for (DWORD b = 0; b < bytes; ++b) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", data[b]);
            hex += digits;
        }
        out += path + "\t" + kit::ToUtf8(kit::WString(name, length)) + "\t" + std::to_string(type) + "\t" + hex + "\n";
    }
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const kit::WString subkey(name, length);
        kit::RegistryKey child;
        if (RegOpenKeyExW(key, subkey.c_str(), 0, KEY_READ, &child) == ERROR_SUCCESS)
            Dump(child.Get(), path + "\\" + kit::ToUtf8(subkey), out);
    }
}

} // namespace

RegistryCapture::RegistryCapture(const std::string &token) : m_token(token)
{
    RemoveCapture(token);
    const kit::WString root = CaptureRoot(token);
    for (int i = 0; i < 3; ++i) {
        const kit::WString path = root + kit::FromUtf8(std::string("\\") + CaptureNames[i]);
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_captured[i],
                            nullptr) != ERROR_SUCCESS)
            ThrowRefused("cannot make the registry key that captures a module's registry writes");
    }
    // The machine's classes stay readable through a handle opened before the override.
    RegOpenKeyExW(HKEY_CLASSES_ROOT, kit::FromUtf8("CLSID").c_str(), 0, KEY_READ, &m_machineClasses);
    for (int i = 0; i < 3; ++i)
        if (RegOverridePredefKey(Redirected[i], m_captured[i].Get()) != ERROR_SUCCESS)
            ThrowRefused("cannot redirect the registry's predefined keys for the validation");
}

RegistryCapture::~RegistryCapture()
{
    for (HKEY key : Redirected) RegOverridePredefKey(key, nullptr);
    for (kit::RegistryKey &key : m_captured) key.Reset();
    RemoveCapture(m_token);
}

void RegistryCapture::Clear()
{
    for (kit::RegistryKey &key : m_captured) {
        std::vector<kit::WString> names;
        for (DWORD i = 0;; ++i) {
            WCHAR name[256];
            DWORD length = 256;
            if (RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        for (const kit::WString &name : names) RegDeleteTreeW(key.Get(), name.c_str());
        for (;;) {
            WCHAR name[16384];
            DWORD length = 16384;
            if (RegEnumValueW(key.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (RegDeleteValueW(key.Get(), name) != ERROR_SUCCESS) break;
        }
    }
}

std::string RegistryCapture::Snapshot() const
{
    std::string out;
    for (int i = 0; i < 3; ++i) Dump(m_captured[i].Get(), CaptureNames[i], out);
    return out;
}

std::map<std::string, ClassEntry> RegistryCapture::CapturedClasses() const
{
    std::map<std::string, ClassEntry> classes;
    for (const auto &place : ClassPlaces) {
        kit::RegistryKey clsids;
        if (RegOpenKeyExW(m_captured[place.captured].Get(), kit::FromUtf8(std::string(place.prefix) + "CLSID").c_str(), 0,
                          KEY_READ, &clsids) != ERROR_SUCCESS)
            continue;
        for (DWORD i = 0;; ++i) {
            WCHAR name[256];
            DWORD length = 256;
            if (RegEnumKeyExW(clsids.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            const kit::WString clsid(name, length);
            std::optional<ClassEntry> entry = ReadClass(clsids.Get(), clsid + kit::FromUtf8("\\InprocServer32"), true);
            // The key's name as the module wrote it; the registry form is what plugins are found by.
            if (entry) classes.emplace(kit::ToUtf8(clsid), std::move(*entry));
        }
    }
    return classes;
}

std::optional<ClassEntry> RegistryCapture::MachineClass(const std::string &clsid) const
{
    return ReadClass(m_machineClasses.Get(), kit::FromUtf8(clsid + "\\InprocServer32"), false);
}

void RemoveCapture(const std::string &token)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, CaptureRoot(token).c_str());
    // The keys above it go when nothing else is in them.
    for (const char *path : {"Software\\ZRPluginBase\\Validation", "Software\\ZRPluginBase"}) {
        kit::RegistryKey key;
        DWORD subkeys = 0, values = 0;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kit::FromUtf8(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS ||
            RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            subkeys != 0 || values != 0)
            return;
        key.Reset();
        RegDeleteKeyW(HKEY_CURRENT_USER, kit::FromUtf8(path).c_str());
    }
}

} // namespace zrpb
