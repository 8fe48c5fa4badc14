// Key lookup, creation and removal in the in-memory registry tree.
#include "registry_tree.h"

#include <sys/random.h>

#include <algorithm>

namespace wincompat::registry {

const Text kClassesRoot = u"HKEY_CLASSES_ROOT";
const Text kCurrentUser = u"HKEY_CURRENT_USER";
const Text kLocalMachine = u"HKEY_LOCAL_MACHINE";
const Text kUsers = u"HKEY_USERS";
const Text kCurrentConfig = u"HKEY_CURRENT_CONFIG";

namespace {

// Upper case, as the Windows registry sorts its subkey lists by upper-cased name.
char16_t FoldUnit(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

} // namespace

Text FoldName(const Text &name)
{
    Text folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldUnit);
    return folded;
}

bool SameName(const Text &a, const Text &b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldUnit(x) == FoldUnit(y); });
}

// Ids come from the kernel's generator rather than a seeded engine: a forked child would
// otherwise repeat its parent's ids.
uint64_t NewKeyId()
{
    uint64_t id = 0;
    while (id == 0) {
        if (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) id = 0;
    }
    return id;
}

Key *Key::Subkey(const Text &name) const
{
    auto it = subkeys.find(FoldName(name));
    return it == subkeys.end() ? nullptr : it->second.get();
}

Value *Key::FindValue(const Text &name)
{
    auto it = std::find_if(values.begin(), values.end(), [&](const Value &v) { return SameName(v.name, name); });
    return it == values.end() ? nullptr : &*it;
}

const Value *Key::FindValue(const Text &name) const { return const_cast<Key *>(this)->FindValue(name); }

void Key::SetValue(const Text &name, DWORD type, std::vector<BYTE> data)
{
    if (Value *existing = FindValue(name)) {
        existing->type = type;
        existing->data = std::move(data);
        return;
    }
    values.push_back(Value{name, type, std::move(data)});
}

bool Key::DeleteValue(const Text &name)
{
    auto it = std::find_if(values.begin(), values.end(), [&](const Value &v) { return SameName(v.name, name); });
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

Tree::Tree() { Clear(); }

void Tree::Clear()
{
    m_root.subkeys.clear();
    m_root.values.clear();
    for (const Text *hive : {&kClassesRoot, &kCurrentUser, &kLocalMachine, &kUsers, &kCurrentConfig}) {
        auto key = std::make_unique<Key>();
        key->name = *hive;
        key->id = 0;
        m_root.subkeys.emplace(FoldName(*hive), std::move(key));
    }
}

Key *Tree::Find(const KeyPath &path) const
{
    const Key *key = &m_root;
    for (const Text &name : path) {
        key = key->Subkey(name);
        if (!key) return nullptr;
    }
    return const_cast<Key *>(key);
}

Key *Tree::Create(const KeyPath &path, bool &created)
{
    created = false;
    Key *key = &m_root;
    for (const Text &name : path) {
        Text folded = FoldName(name);
        auto it = key->subkeys.find(folded);
        if (it == key->subkeys.end()) {
            auto child = std::make_unique<Key>();
            child->name = name;
            child->id = NewKeyId();
            it = key->subkeys.emplace(std::move(folded), std::move(child)).first;
            created = true;
        } else {
            created = false;
        }
        key = it->second.get();
    }
    return key;
}

bool Tree::Remove(const KeyPath &path)
{
    if (path.size() < 2) return false; // the hives stay
    Key *parent = Find(KeyPath(path.begin(), path.end() - 1));
    if (!parent) return false;
    return parent->subkeys.erase(FoldName(path.back())) != 0;
}

} // namespace wincompat::registry
