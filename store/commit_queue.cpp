#include "store/commit_queue.h"

#include "kit/com_boundary.h"
#include "store/file_failure.h"
#include "store/installation_view.h"
#include "store/registry_store.h"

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

// Applies the group's operations to the file as it is now and writes it once; each waiter gets
// its own result.
void WriteGroup(const kit::WString &path, const std::vector<Waiter *> &group) noexcept
{
    const HRESULT written = kit::ComBoundary([&]() -> HRESULT {
        if (auto hook = g_beforeGroupWrite.load()) hook(group.size());
        // While an installation runs the file is read into the cache, as every access then reads it.
        CXmlRegistry root = OpenRegistry(path, RunningInstallation() != nullptr, KEY_ALL_ACCESS);
        // A file that is there but could not be read is no empty catalogue.
        if (FAILED(root.LoadStatus())) return FileFailure(root.LoadStatus(), "cannot read", path);
        bool anyApplied = false;
        for (Waiter *waiter : group) {
            kit::ClearErrorDetail();
            waiter->result = group.size() == 1 ? kit::ComBoundary([&] { return waiter->operation->Apply(root); })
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
    });
    if (SUCCEEDED(written)) return;
    // What was applied but could not be written failed with the write.
    const kit::WString detail = DetailOf(written);
    for (Waiter *waiter : group) {
        if (FAILED(waiter->result)) continue;
        waiter->result = written;
        try {
            waiter->detail = detail;
        } catch (...) {
        }
    }
}

// The queue of one catalogue.
struct Queue {
    std::deque<Waiter *> waiting;
    bool writing = false;
};

class Queues {
public:
    HRESULT CarryOut(const kit::WString &path, const CCatalogueOperation &operation)
    {
        Waiter self{&operation, S_OK, {}, false};
        std::unique_lock<std::mutex> lock(m_lock);
        Queue &queue = m_queues[path];
        queue.waiting.push_back(&self);
        while (!self.done) {
            if (queue.writing) {
                m_written.wait(lock);
                continue;
            }
            // This thread writes the next group: its own operation and every one queued before
            // it was its turn, or its own alone when it may not be grouped.
            std::vector<Waiter *> group;
            while (!queue.waiting.empty() && (group.empty() || Groups(*queue.waiting.front()->operation))) {
                group.push_back(queue.waiting.front());
                queue.waiting.pop_front();
                if (!Groups(*group.front()->operation)) break;
            }
            queue.writing = true;
            lock.unlock();
            WriteGroup(path, group);
            lock.lock();
            for (Waiter *waiter : group) waiter->done = true;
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
