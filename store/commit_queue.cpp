#include "store/commit_queue.h"

#include "kit/com_boundary.h"
#include "store/file_failure.h"
#include "store/installation_view.h"
#include "store/registry_store.h"
#include "store/writer_lock.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kPluginKeyLevels = 2;

std::atomic<void (*)(size_t)> g_beforeGroupWrite{nullptr};

struct Waiter {
    const CCatalogueOperation *operation;
    HRESULT result = S_OK;
    // What the writer of the group knew of a failure, for the waiter's own error object.
    kit::WString detail;
    bool done = false;
    Waiter *next = nullptr; // the next one of its group
};

bool Groups(const CCatalogueOperation &operation) { return operation.Path().size() == kPluginKeyLevels; }

// A description of a plugin key, made on a copy of the key and put in place only when it is
// complete, so that one that fails half-way leaves the tree as it was.
HRESULT DescribeOnCopy(CXmlRegistry &root, const CCatalogueOperation &operation)
{
    const KeyPath &path = operation.Path();
    CXmlRegistry key = CCatalogueOperation::CopyOfPluginKey(root, path);
    ZRPB_RETURN_IF_FAILED(operation.Describing()(key));
    CXmlRegistry category;
    ZRPB_RETURN_IF_FAILED(root.OpenKey(path[0], category));
    return category.PutSubKey(path[1], *key.Element());
}

HRESULT ApplyAlone(CXmlRegistry &root, const CCatalogueOperation &operation) noexcept
{
    return kit::ComBoundary([&]() -> HRESULT {
        if (Groups(operation) && operation.IsDescription()) return DescribeOnCopy(root, operation);
        return operation.Apply(root);
    });
}

// What the calling thread knows of a failure with code hr, kept for the waiter's own thread.
kit::WString DetailOf(HRESULT hr) noexcept
{
    try {
        return kit::ErrorDetailOf(hr);
    } catch (...) {
        return {}; // the waiter still has its result
    }
}

// The queue of one catalogue.
struct Queue {
    std::deque<Waiter *> waiting;
    bool writing = false;
};

// Takes the next group from the front of the queue: every operation queued, up to the first
// that may not be grouped, or that one alone. Allocates nothing, so that it cannot fail.
Waiter *TakeGroup(Queue &queue) noexcept
{
    Waiter *first = nullptr;
    Waiter **last = &first;
    while (!queue.waiting.empty() && (!first || Groups(*queue.waiting.front()->operation))) {
        Waiter *taken = queue.waiting.front();
        queue.waiting.pop_front();
        *last = taken;
        last = &taken->next;
        if (!Groups(*first->operation)) break;
    }
    return first;
}

size_t SizeOf(const Waiter *group) noexcept
{
    size_t size = 0;
    for (; group; group = group->next) ++size;
    return size;
}

// Waits for the writer lock and reads the file as it is then; only then takes the group (take,
// under the queue's lock), so that the operations that came while this thread waited are
// written now instead of waiting for a turn of their own. Applies each and replaces the file
// once; each waiter gets its own result. Returns the group.
// One attempt of WriteGroup: the group is taken at the first, and applied afresh at each.
template <class Take>
HRESULT TryWriteGroup(const kit::WString &path, Waiter *&group, Take &take)
{
    // While an installation runs the file is read into the cache, as every access then reads it.
    CXmlRegistry root = OpenRegistry(path, RunningInstallation() != nullptr, KEY_ALL_ACCESS);
    if (!group) group = take();
    if (auto hook = g_beforeGroupWrite.load()) hook(SizeOf(group));
    // A file that is there but could not be read is no empty catalogue.
    if (FAILED(root.LoadStatus())) return FileFailure(root.LoadStatus(), "cannot read", path);
    const bool alone = !group->next;
    bool anyApplied = false;
    for (Waiter *waiter = group; waiter; waiter = waiter->next) {
        kit::ClearErrorDetail();
        waiter->result = alone ? kit::ComBoundary([&] { return waiter->operation->Apply(root); })
                               : ApplyAlone(root, *waiter->operation);
        waiter->detail = DetailOf(waiter->result);
        anyApplied |= SUCCEEDED(waiter->result);
    }
    kit::ClearErrorDetail();
    // A group of one that stopped half-way is not written either.
    if (!anyApplied) {
        root.DiscardChanges();
        return S_OK;
    }
    return root.Save();
}

// A writer that lost its lock or found the file changed under it starts again, this many
// times at most: each time another writer wrote, so the catalogue moved on meanwhile.
constexpr int kWriteAttempts = 16;

// Waits for the writer lock and reads the file as it is then; only then takes the group (take,
// under the queue's lock), so that the operations that came while this thread waited are
// written now instead of waiting for a turn of their own. Applies each and replaces the file
// once; each waiter gets its own result. Returns the group.
template <class Take>
Waiter *WriteGroup(const kit::WString &path, Take &&take) noexcept
{
    Waiter *group = nullptr;
    const HRESULT written = kit::ComBoundary([&]() -> HRESULT {
        for (int attempt = 1;; ++attempt) {
            const HRESULT hr = TryWriteGroup(path, group, take);
            if (hr != CCatalogueWriterLock::LockLost() || attempt == kWriteAttempts) return hr;
            kit::ClearErrorDetail();
        }
    });
    // The lock or the read failed before the group was taken: it fails with them.
    if (!group) group = take();
    if (SUCCEEDED(written)) return group;
    // What was applied but could not be written failed with the write.
    const kit::WString detail = DetailOf(written);
    for (Waiter *waiter = group; waiter; waiter = waiter->next) {
        if (FAILED(waiter->result)) continue;
        waiter->result = written;
        try {
            waiter->detail = detail;
        } catch (...) {
        }
    }
    return group;
}

class Queues {
public:
    HRESULT CarryOut(const kit::WString &path, const CCatalogueOperation &operation)
    {
        Waiter self{&operation, S_OK, {}, false, nullptr};
        std::unique_lock<std::mutex> lock(m_lock);
        Queue &queue = m_queues[path];
        queue.waiting.push_back(&self);
        while (!self.done) {
            if (queue.writing) {
                m_written.wait(lock);
                continue;
            }
            // This thread writes the next group, its own operation first.
            queue.writing = true;
            lock.unlock();
            Waiter *group = WriteGroup(path, [&]() noexcept {
                const std::lock_guard<std::mutex> taking(m_lock);
                return TakeGroup(queue);
            });
            lock.lock();
            for (Waiter *waiter = group; waiter;) {
                Waiter *next = waiter->next;
                waiter->done = true; // from here on the waiter may be gone
                waiter = next;
            }
            queue.writing = false;
            m_written.notify_all();
        }
        if (!self.detail.empty()) kit::SetErrorDetail(self.result, std::move(self.detail));
        return self.result;
    }

    size_t Queued(const kit::WString &path)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_queues.find(path);
        return found == m_queues.end() ? 0 : found->second.waiting.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_written;
    std::map<kit::WString, Queue> m_queues;
};

Queues &TheQueues()
{
    static Queues queues;
    return queues;
}

} // namespace

HRESULT CommitInGroup(const kit::WString &path, const CCatalogueOperation &operation)
{
    return TheQueues().CarryOut(path, operation);
}

void SetBeforeGroupWriteForTesting(void (*hook)(size_t operations)) { g_beforeGroupWrite.store(hook); }

size_t QueuedCommitsForTesting(const kit::WString &path) { return TheQueues().Queued(path); }
