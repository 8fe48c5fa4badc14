// The process's table of open registry handles.
#include "registry_handle.h"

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
    for (const Predefined &p : kPredefined) {
        if (p.key == key) {
            out = KeyRef{KeyPath{*p.hive}, 0, KEY_ALL_ACCESS, true};
            return true;
        }
    }
    return key && Handles().Get(key, out);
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
