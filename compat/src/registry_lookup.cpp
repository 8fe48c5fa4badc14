#include "registry_lookup.h"

#include "registry_store.h"

namespace wincompat::registry {

LSTATUS ReadValue(const KeyPath &path, const Text &name, DWORD &type, std::vector<BYTE> &data)
{
    return Store::Instance().Read([&](const Tree &tree) -> LSTATUS {
        const Key *key = tree.Find(path);
        const Value *value = key ? key->FindValue(name) : nullptr;
        if (!value) return ERROR_FILE_NOT_FOUND;
        type = value->type;
        data = value->data;
        return ERROR_SUCCESS;
    });
}

} // namespace wincompat::registry
