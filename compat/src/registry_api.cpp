// The Windows registry functions over the emulated registry. Each call resolves its handle,
// then does its work in one locked pass over the store, and reports Win32 error codes as
// the Windows functions do.
#include "registry_handle.h"
#include "registry_store.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace wincompat::registry;

namespace {

constexpr REGSAM kDelete = 0x00010000;

template <class F>
LSTATUS Guarded(F body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_INVALID_FUNCTION;
    }
}

Text TextOf(LPCWSTR text) { return text ? Text(text) : Text(); }

// A relative key path; Windows rejects a leading backslash and empty names, and ignores a
// trailing backslash.
LSTATUS SplitSubkey(LPCWSTR subkey, KeyPath &out)
{
    out.clear();
    Text text = TextOf(subkey);
    if (!text.empty() && text.back() == u'\\') text.pop_back();
    if (text.empty()) return ERROR_SUCCESS;
    size_t start = 0;
    while (true) {
        size_t end = text.find(u'\\', start);
        Text name = text.substr(start, end == Text::npos ? Text::npos : end - start);
        if (name.empty()) return ERROR_BAD_PATHNAME;
        if (name.size() > 255) return ERROR_INVALID_PARAMETER;
        out.push_back(std::move(name));
        if (end == Text::npos) break;
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

struct Target {
    KeyRef handle;
    KeyPath path; // the handle's key, or the subkey below it
};

LSTATUS ResolveTarget(HKEY key, LPCWSTR subkey, Target &out)
{
    if (!ResolveHandle(key, out.handle)) return ERROR_INVALID_HANDLE;
    KeyPath relative;
    if (LSTATUS status = SplitSubkey(subkey, relative)) return status;
    out.path = out.handle.path;
    out.path.insert(out.path.end(), relative.begin(), relative.end());
    out.path = NormalizePath(std::move(out.path));
    return ERROR_SUCCESS;
}

LSTATUS NeedAccess(const KeyRef &ref, REGSAM needed)
{
    return (ref.access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The handle's key, unless it was deleted since the handle was opened.
Key *LiveKey(const Tree &tree, const KeyRef &ref, LSTATUS &status)
{
    Key *key = tree.Find(ref.path);
    if (!key || (!ref.predefined && key->id != ref.id)) {
        status = ERROR_KEY_DELETED;
        return nullptr;
    }
    status = ERROR_SUCCESS;
    return key;
}

LSTATUS ReadKey(HKEY hKey, REGSAM needed, const std::function<LSTATUS(const Key &)> &op)
{
    KeyRef ref;
    if (!ResolveHandle(hKey, ref)) return ERROR_INVALID_HANDLE;
    if (LSTATUS status = NeedAccess(ref, needed)) return status;
    return Store::Instance().Read([&](const Tree &tree) -> LSTATUS {
        LSTATUS status;
        const Key *key = LiveKey(tree, ref, status);
        return key ? op(*key) : status;
    });
}

LSTATUS WriteKey(HKEY hKey, REGSAM needed, const std::function<LSTATUS(Key &, bool &)> &op)
{
    KeyRef ref;
    if (!ResolveHandle(hKey, ref)) return ERROR_INVALID_HANDLE;
    if (LSTATUS status = NeedAccess(ref, needed)) return status;
    return Store::Instance().Write([&](Tree &tree, bool &changed) -> LSTATUS {
        LSTATUS status;
        Key *key = LiveKey(tree, ref, status);
        return key ? op(*key, changed) : status;
    });
}

// Copies a name and its NUL into a caller's buffer of `*capacity` units; on success
// `*capacity` becomes the name's length.
LSTATUS CopyName(const Text &name, LPWSTR buffer, LPDWORD capacity)
{
    if (*capacity < name.size() + 1) return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *capacity = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// The size protocol of the query functions: no buffer asks for the size, a short one gets
// ERROR_MORE_DATA and the size.
LSTATUS CopyData(const Value &value, LPBYTE data, LPDWORD size)
{
    DWORD needed = static_cast<DWORD>(value.data.size());
    if (!size) return ERROR_SUCCESS;
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::copy(value.data.begin(), value.data.end(), data);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

void ClearClassAndTime(LPWSTR cls, LPDWORD clsChars, PFILETIME time)
{
    if (cls && clsChars && *clsChars > 0) cls[0] = 0;
    if (clsChars) *clsChars = 0;
    if (time) std::memset(time, 0, 8); // two DWORDs; no write times are kept
}

// The handle for a key found at `path`: a predefined key stays itself when no subkey was named.
HKEY HandleFor(HKEY parent, const Target &target, uint64_t id, REGSAM access)
{
    if (target.handle.predefined && target.path == target.handle.path) return parent;
    return OpenHandle(target.path, id, GrantedAccess(access));
}

} // namespace

extern "C" {

WINCOMPAT_API LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                                      LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    return Guarded([&]() -> LSTATUS {
        if (!phkResult) return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        Target target;
        if (LSTATUS status = ResolveTarget(hKey, lpSubKey, target)) return status;
        uint64_t id = 0;
        bool created = false;
        LSTATUS status = Store::Instance().Write([&](Tree &tree, bool &changed) -> LSTATUS {
            LSTATUS live;
            if (!LiveKey(tree, target.handle, live)) return live;
            if (Key *existing = tree.Find(target.path)) {
                id = existing->id;
                return ERROR_SUCCESS;
            }
            if (LSTATUS denied = NeedAccess(target.handle, KEY_CREATE_SUB_KEY)) return denied;
            id = tree.Create(target.path, created)->id;
            changed = created;
            return ERROR_SUCCESS;
        });
        if (status) return status;
        *phkResult = HandleFor(hKey, target, id, samDesired);
        if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

WINCOMPAT_API LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult)
{
    return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           phkResult, nullptr);
}

WINCOMPAT_API LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return Guarded([&]() -> LSTATUS {
        if (!phkResult) return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        Target target;
        if (LSTATUS status = ResolveTarget(hKey, lpSubKey, target)) return status;
        uint64_t id = 0;
        LSTATUS status = Store::Instance().Read([&](const Tree &tree) -> LSTATUS {
            LSTATUS live;
            if (!LiveKey(tree, target.handle, live)) return live;
            const Key *key = tree.Find(target.path);
            if (!key) return ERROR_FILE_NOT_FOUND;
            id = key->id;
            return ERROR_SUCCESS;
        });
        if (status) return status;
        *phkResult = HandleFor(hKey, target, id, samDesired);
        return ERROR_SUCCESS;
    });
}

WINCOMPAT_API LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult)
{
    return RegOpenKeyExW(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

WINCOMPAT_API LSTATUS RegCloseKey(HKEY hKey)
{
    return Guarded([&]() -> LSTATUS {
        if (IsPredefined(hKey)) return ERROR_SUCCESS;
        return CloseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

WINCOMPAT_API LSTATUS RegOverridePredefKey(HKEY hKey, HKEY hNewHKey)
{
    return Guarded([&]() -> LSTATUS { return OverridePredefined(hKey, hNewHKey); });
}

WINCOMPAT_API LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE *lpData,
                                     DWORD cbData)
{
    return Guarded([&]() -> LSTATUS {
        if (!lpData && cbData) return ERROR_NOACCESS;
        std::vector<BYTE> data(lpData, lpData + (lpData ? cbData : 0));
        Text name = TextOf(lpValueName);
        return WriteKey(hKey, KEY_SET_VALUE, [&](Key &key, bool &changed) -> LSTATUS {
            key.SetValue(name, dwType, std::move(data));
            changed = true;
            return ERROR_SUCCESS;
        });
    });
}

WINCOMPAT_API LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                       LPDWORD lpcbData)
{
    return Guarded([&]() -> LSTATUS {
        if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
        Text name = TextOf(lpValueName);
        return ReadKey(hKey, KEY_QUERY_VALUE, [&](const Key &key) -> LSTATUS {
            const Value *value = key.FindValue(name);
            if (!value) return ERROR_FILE_NOT_FOUND;
            if (lpType) *lpType = value->type;
            return CopyData(*value, lpData, lpcbData);
        });
    });
}

WINCOMPAT_API LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    return Guarded([&]() -> LSTATUS {
        Text name = TextOf(lpValueName);
        return WriteKey(hKey, KEY_SET_VALUE, [&](Key &key, bool &changed) -> LSTATUS {
            changed = key.DeleteValue(name);
            return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    });
}

WINCOMPAT_API LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    return Guarded([&]() -> LSTATUS {
        if (!lpSubKey) return ERROR_INVALID_PARAMETER;
        Target target;
        if (LSTATUS status = ResolveTarget(hKey, lpSubKey, target)) return status;
        // Deleting the handle's own key takes the delete right on that handle.
        if (target.path == target.handle.path)
            if (LSTATUS denied = NeedAccess(target.handle, kDelete)) return denied;
        if (target.path.size() < 2) return ERROR_ACCESS_DENIED; // a hive
        return Store::Instance().Write([&](Tree &tree, bool &changed) -> LSTATUS {
            LSTATUS live;
            if (!LiveKey(tree, target.handle, live)) return live;
            const Key *key = tree.Find(target.path);
            if (!key) return ERROR_FILE_NOT_FOUND;
            if (!key->subkeys.empty()) return ERROR_ACCESS_DENIED;
            changed = tree.Remove(target.path);
            return ERROR_SUCCESS;
        });
    });
}

WINCOMPAT_API LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
    return Guarded([&]() -> LSTATUS {
        Target target;
        if (LSTATUS status = ResolveTarget(hKey, lpSubKey, target)) return status;
        bool wholeKey = target.path != target.handle.path;
        return Store::Instance().Write([&](Tree &tree, bool &changed) -> LSTATUS {
            LSTATUS live;
            if (!LiveKey(tree, target.handle, live)) return live;
            Key *key = tree.Find(target.path);
            if (!key) return ERROR_FILE_NOT_FOUND;
            if (wholeKey && target.path.size() > 1) {
                changed = tree.Remove(target.path);
                return ERROR_SUCCESS;
            }
            // No subkey named (or a hive): the key stays and loses what it holds.
            changed = !key->subkeys.empty() || !key->values.empty();
            key->subkeys.clear();
            key->values.clear();
            return ERROR_SUCCESS;
        });
    });
}

WINCOMPAT_API LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD,
                                    LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    return Guarded([&]() -> LSTATUS {
        if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
        return ReadKey(hKey, KEY_ENUMERATE_SUB_KEYS, [&](const Key &key) -> LSTATUS {
            if (dwIndex >= key.subkeys.size()) return ERROR_NO_MORE_ITEMS;
            const Key &child = *std::next(key.subkeys.begin(), dwIndex)->second;
            if (LSTATUS status = CopyName(child.name, lpName, lpcchName)) return status;
            ClearClassAndTime(lpClass, lpcchClass, lpftLastWriteTime);
            return ERROR_SUCCESS;
        });
    });
}

WINCOMPAT_API LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                    LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return Guarded([&]() -> LSTATUS {
        if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
        return ReadKey(hKey, KEY_QUERY_VALUE, [&](const Key &key) -> LSTATUS {
            if (dwIndex >= key.values.size()) return ERROR_NO_MORE_ITEMS;
            const Value &value = key.values[dwIndex];
            if (LSTATUS status = CopyName(value.name, lpValueName, lpcchValueName)) return status;
            if (lpType) *lpType = value.type;
            return CopyData(value, lpData, lpcbData);
        });
    });
}

WINCOMPAT_API LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                                       LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                       LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                       LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime)
{
    return Guarded([&]() -> LSTATUS {
        return ReadKey(hKey, KEY_QUERY_VALUE, [&](const Key &key) -> LSTATUS {
            size_t maxSubkey = 0, maxName = 0, maxData = 0;
            for (const auto &[folded, child] : key.subkeys) maxSubkey = std::max(maxSubkey, child->name.size());
            for (const Value &value : key.values) {
                maxName = std::max(maxName, value.name.size());
                maxData = std::max(maxData, value.data.size());
            }
            struct Field {
                LPDWORD out;
                size_t value;
            };
            const Field fields[] = {
                {lpcSubKeys, key.subkeys.size()}, {lpcbMaxSubKeyLen, maxSubkey}, {lpcbMaxClassLen, 0},
                {lpcValues, key.values.size()},   {lpcbMaxValueNameLen, maxName}, {lpcbMaxValueLen, maxData},
                {lpcbSecurityDescriptor, 0},
            };
            for (const Field &field : fields)
                if (field.out) *field.out = static_cast<DWORD>(field.value);
            ClearClassAndTime(lpClass, lpcchClass, lpftLastWriteTime);
            return ERROR_SUCCESS;
        });
    });
}

} // extern "C"
