#include "kernel_object.h"

#include <mutex>
#include <unordered_map>

namespace wincompat {

namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
};

// Never destroyed: handles may still be closed from other static destructors.
HandleTable &Table()
{
    static HandleTable *table = new HandleTable;
    return *table;
}

} // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object)
{
    HANDLE handle = object.get();
    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle)
{
    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(handle);
    return found == table.objects.end() ? nullptr : found->second;
}

bool RemoveHandle(HANDLE handle, bool (*isKind)(const KernelObject &))
{
    std::shared_ptr<KernelObject> object;
    HandleTable &table = Table();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.objects.find(handle);
        if (found == table.objects.end() || !isKind(*found->second)) return false;
        object = std::move(found->second);
        table.objects.erase(found);
    }
    // The object goes (and closes what it holds) outside the table's lock.
    return true;
}

} // namespace wincompat
