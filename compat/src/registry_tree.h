// The emulated registry in memory: a tree of keys under a hidden root whose children are
// the hives (HKEY_CLASSES_ROOT, ...). Key names compare with ASCII letters folded, as the
// Windows registry compares them, and keep the case they were created with.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wincompat::registry {

using Text = std::u16string;
using KeyPath = std::vector<Text>; // hive name first

Text FoldName(const Text &name);
bool SameName(const Text &a, const Text &b);

struct Value {
    Text name; // empty: the key's default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key {
    Text name;
    // Tells a key apart from one created later at the same path, so that a handle on a
    // deleted key keeps failing with ERROR_KEY_DELETED after the path is reused.
    uint64_t id = 0;
    std::vector<Value> values; // in the order they were first set, as Windows enumerates them
    std::map<Text, std::unique_ptr<Key>> subkeys; // by folded name: the enumeration order

    Key *Subkey(const Text &name) const;
    Value *FindValue(const Text &name);
    const Value *FindValue(const Text &name) const;
    void SetValue(const Text &name, DWORD type, std::vector<BYTE> data);
    bool DeleteValue(const Text &name);
};

uint64_t NewKeyId();

class Tree {
public:
    Tree();

    Key *Find(const KeyPath &path) const;
    // Creates the missing keys along the path; `created` tells whether the last one is new.
    Key *Create(const KeyPath &path, bool &created);
    // Removes the key at the path with everything below it; false when there is none.
    bool Remove(const KeyPath &path);
    void Clear();

    Key &Root() { return m_root; }
    const Key &Root() const { return m_root; }

private:
    Key m_root;
};

// The hive names, which are the first component of every key path.
extern const Text kClassesRoot;
extern const Text kCurrentUser;
extern const Text kLocalMachine;
extern const Text kUsers;
extern const Text kCurrentConfig;

} // namespace wincompat::registry
