#include "store/replacement_notice.h"

#include <atomic>
#include <mutex>
#include <set>

namespace {

std::mutex g_notesLock;
std::set<kit::WString> g_notes;
// Every opening asks; without a note pending the answer needs no lock.
std::atomic<bool> g_anyNote{false};

} // namespace

void NoteCatalogueReplaced(const kit::WString &path)
{
    std::lock_guard<std::mutex> guard(g_notesLock);
    g_notes.insert(path);
    g_anyNote.store(true, std::memory_order_release);
}

bool TakeCatalogueReplacedNote(const kit::WString &path) noexcept
{
    if (!g_anyNote.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> guard(g_notesLock);
    const bool taken = g_notes.erase(path) != 0;
    g_anyNote.store(!g_notes.empty(), std::memory_order_release);
    return taken;
}
