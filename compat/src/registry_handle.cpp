// The process's table of open registry handles.
#include "registry_handle.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

struct HKEY__ {
    wincompat::registry::KeyRef ref;
};

namespace wincompat::registry {

namespace {

struct Predefined {
    HKEY key;
    const Text *hive;
};

const Predefined kPredefined[] = {
    {HKEY_CLASSES_ROOT, &kClassesRoot}, {HKEY_CURRENT_USER, &kCurrentUser},
    {HKEY_LOCAL_MACHINE, &kLocalMachine}, {HKEY_USERS, &kUsers},
    {HKEY_CURRENT_CONFIG, &kCurrentConfig},
};

struct GenericRight {
    REGSAM generic;
    REGSAM specific;
};

const GenericRight kGenericRights[] = {
    {GENERIC_READ, KEY_READ},
    {GENERIC_WRITE, KEY_WRITE},
    {GENERIC_EXECUTE, KEY_EXECUTE},
    {GENERIC_ALL, KEY_ALL_ACCESS},
    {MAXIMUM_ALLOWED, KEY_ALL_ACCESS},
};

class HandleTable {
public:
    HKEY Add(KeyRef ref)
    {
        // Held until the table has it: a table that cannot grow must not leak the handle.
        std::unique_ptr<HKEY__> handle(new HKEY__{std::move(ref)});
        std::lock_guard<std::mutex> guard(m_mutex);
        m_open.insert(handle.get());
        return handle.release();
    }
    bool Get(HKEY key, KeyRef &out)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_open.count(key)) return false;
        out = key->ref;
        return true;
    }
    bool Remove(HKEY key)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (!m_open.erase(key)) return false;
        }
        delete key;
        return true;
    }

private:
    std::mutex m_mutex;
    std::unordered_set<HKEY> m_open;
};

HandleTable &Handles()
{
    static HandleTable *table = new HandleTable; // outlives the static destructors of modules
    return *table;
}

// The predefined keys that RegOverridePredefKey maps onto other keys: the key each stands for
// in this process's registry functions (activation reads the hives themselves, as Windows's
// does).
class Overrides {
public:
    bool Find(HKEY key, KeyRef &out)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto found = m_keys.find(key);
        if (found == m_keys.end()) return false;
        out = found->second;
        return true;
    }
    void Set(HKEY key, const KeyRef *ref)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (ref) m_keys[key] = *ref;
        else m_keys.erase(key);
    }

private:
    std::mutex m_mutex;
    std::map<HKEY, KeyRef> m_keys;
};

Overrides &OverriddenKeys()
{
    static Overrides *overrides = new Overrides; // outlives the static destructors of modules
    return *overrides;
}

const Predefined *PredefinedKey(HKEY key)
{
    for (const Predefined &p : kPredefined)
        if (p.key == key) return &p;
    return nullptr;
}

bool StartsWith(const KeyPath &path, std::initializer_list<const char16_t *> names)
{
    if (path.size() < names.size()) return false;
    size_t i = 0;
    for (const char16_t *name : names)
        if (!SameName(path[i++], name)) return false;
    return true;
}

} // namespace

bool ResolveHandle(HKEY key, KeyRef &out)
{
    if (const Predefined *p = PredefinedKey(key)) {
        if (!OverriddenKeys().Find(key, out)) out = KeyRef{KeyPath{*p->hive}, 0, KEY_ALL_ACCESS, true};
        return true;
    }
    return key && Handles().Get(key, out);
}

bool IsPredefined(HKEY key) { return PredefinedKey(key) != nullptr; }

LSTATUS OverridePredefined(HKEY key, HKEY replacement)
{
    if (!PredefinedKey(key)) return ERROR_INVALID_HANDLE;
    if (!replacement) {
        OverriddenKeys().Set(key, nullptr);
        return ERROR_SUCCESS;
    }
    // The key the replacement names now, held as a copy: the caller may close its handle.
    KeyRef ref;
    if (PredefinedKey(replacement) || !Handles().Get(replacement, ref)) return ERROR_INVALID_HANDLE;
    OverriddenKeys().Set(key, &ref);
    return ERROR_SUCCESS;
}

HKEY OpenHandle(const KeyPath &path, uint64_t id, REGSAM access)
{
    return Handles().Add(KeyRef{path, id, access, false});
}

bool CloseHandle(HKEY key) { return Handles().Remove(key); }

REGSAM GrantedAccess(REGSAM desired)
{
    REGSAM granted = desired & KEY_ALL_ACCESS;
    for (const GenericRight &right : kGenericRights)
        if (desired & right.generic) granted |= right.specific;
    return granted;
}

KeyPath NormalizePath(KeyPath path)
{
    for (const Text *hive : {&kCurrentUser, &kLocalMachine}) {
        if (StartsWith(path, {hive->c_str(), u"Software", u"Classes"})) {
            path.erase(path.begin(), path.begin() + 2);
            path[0] = kClassesRoot;
            break;
        }
    }
    return path;
}

} // namespace wincompat::registry
