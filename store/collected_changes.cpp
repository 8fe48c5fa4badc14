#include "store/collected_changes.h"

#include "kit/com_boundary.h"
#include "kit/text_conversion.h"
#include "store/registry_location.h"
#include "store/registry_store.h"
#include "store/xml_document.h"

#include <boost/make_shared.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Document = CXmlRegistry::CXmlDocument;

// One collected operation on the key {category}/{plugin}.
struct Change {
    std::string category; // UTF-8, as the catalogue holds key names
    std::string plugin;
    std::shared_ptr<const TiXmlElement> key; // the plugin's new key; null for a removal
};

// Lock order: the collection's lock, then the writer lock, then the store lock, then the
// lock of the pending list. The store applies the pending list under its own lock, so that
// list has a lock of its own, taken last.
struct Collection {
    std::mutex lock;
    unsigned installations = 0;
    Clock::time_point lastWrite;
    std::atomic<bool> collecting{false};

    std::mutex pendingLock;
    kit::WString path; // the catalogue the pending changes are for
    std::vector<Change> pending;
};

Collection &TheCollection() noexcept
{
    static Collection collection;
    return collection;
}

const char *IdOf(const TiXmlElement *key)
{
    const char *id = key->Attribute("Id");
    return id ? id : "";
}

// The first "Key" of the first "Keys" of parent whose Id is id (exactly, as the store looks
// keys up), or null.
TiXmlElement *FindKey(TiXmlElement *parent, const std::string &id)
{
    TiXmlElement *keys = parent->FirstChildElement("Keys");
    if (!keys) return nullptr;
    for (TiXmlElement *key = keys->FirstChildElement("Key"); key; key = key->NextSiblingElement("Key"))
        if (id == IdOf(key)) return key;
    return nullptr;
}

TiXmlElement *EnsureKeys(TiXmlElement *parent)
{
    if (TiXmlElement *keys = parent->FirstChildElement("Keys")) return keys;
    return parent->InsertEndChild(TiXmlElement("Keys"))->ToElement();
}

// As the store's OpenKey makes a missing key: appended to the first "Keys", made if missing.
TiXmlElement *EnsureKey(TiXmlElement *parent, const std::string &id)
{
    if (TiXmlElement *key = FindKey(parent, id)) return key;
    TiXmlElement made("Key");
    made.SetAttribute("Id", id.c_str());
    return EnsureKeys(parent)->InsertEndChild(made)->ToElement();
}

// A replaced key keeps its place among its siblings; a new one goes last, where a commit puts
// it. Both operations leave the tree as they found it when it already holds their result.
void Apply(TiXmlElement *root, const Change &change)
{
    TiXmlElement *category = EnsureKey(root, change.category);
    TiXmlElement *existing = FindKey(category, change.plugin);
    if (change.key) {
        if (existing)
            existing->Parent()->ReplaceChild(existing, *change.key);
        else
            EnsureKeys(category)->InsertEndChild(*change.key);
    } else if (existing) {
        existing->Parent()->RemoveChild(existing);
    }
}

std::vector<Change> PendingChanges(Collection &collection)
{
    const std::lock_guard<std::mutex> guard(collection.pendingLock);
    return collection.pending;
}

// The file as it is now, under the writer lock, with the changes, written. Every document the
// store takes from the file gets the pending changes (ApplyCollectedChanges), so the pending
// ones are in the writer's document already; only a change that is not pending is applied.
HRESULT WriteChanges(const kit::WString &path, const std::vector<Change> &changes, bool pending) noexcept
{
    return kit::ComBoundary([&]() -> HRESULT {
        CXmlRegistry root = OpenRegistry(path, true, KEY_ALL_ACCESS);
        if (!pending) {
            // The tree to change: a copy of its own when the opening still shares the version
            // that readers see.
            TiXmlElement *tree = root.GetDocument()->Xml().RootElement();
            if (!tree) return E_UNEXPECTED;
            for (const Change &change : changes) Apply(tree, change);
        }
        root.GetDocument()->MarkModified();
        return root.Save();
    });
}

// With the collection's lock held.
HRESULT WritePending(Collection &collection) noexcept
{
    const std::vector<Change> changes = [&]() noexcept {
        try {
            return PendingChanges(collection);
        } catch (...) {
            return std::vector<Change>();
        }
    }();
    if (changes.empty()) return S_OK;
    // Taken from the pending list only once they are in the file.
    const HRESULT hr = WriteChanges(collection.path, changes, true);
    // A failing file is tried again after the next interval, not after every module.
    collection.lastWrite = Clock::now();
    if (SUCCEEDED(hr)) {
        const std::lock_guard<std::mutex> guard(collection.pendingLock);
        collection.pending.erase(collection.pending.begin(),
                                 collection.pending.begin() + static_cast<std::ptrdiff_t>(changes.size()));
    }
    return hr;
}

HRESULT Collect(Change change)
{
    Collection &collection = TheCollection();
    const kit::WString path = GetRegistryPath();
    std::unique_lock<std::mutex> guard(collection.lock);
    if (!collection.collecting.load()) {
        // The installation ended between the opening and now: written as outside one.
        guard.unlock();
        return WriteChanges(path, {change}, false);
    }
    {
        const std::lock_guard<std::mutex> pendingGuard(collection.pendingLock);
        collection.pending.push_back(change);
    }
    try {
        UpdateCachedCatalogue(path, [&](TiXmlElement *root) { Apply(root, change); });
    } catch (...) {
        // A change this process cannot see is not written behind its back either.
        const std::lock_guard<std::mutex> pendingGuard(collection.pendingLock);
        collection.pending.pop_back();
        throw;
    }
    // Also checked here, so that a module that commits and then runs for long does not keep
    // what earlier modules collected from the file for all that time.
    if (Clock::now() - collection.lastWrite >= CollectedChangesWriteInterval) (void)WritePending(collection);
    return S_OK;
}

std::string KeyName(const WCHAR *name) { return kit::ToUtf8(name ? kit::WString(name) : kit::WString()); }

} // namespace

bool ChangesAreCollected() noexcept { return TheCollection().collecting.load(); }

CXmlRegistry OpenCollectedKey(const WCHAR *category, const WCHAR *plugin)
{
    const std::string categoryName = KeyName(category);
    const std::string pluginName = KeyName(plugin);
    // Read-only: whatever the commit changes in it, this small document is never written.
    auto document = boost::make_shared<Document>(GetRegistryPath(), CatalogueBytes());
    TiXmlElement *root = document->Xml().InsertEndChild(TiXmlElement("XMLRegistry"))->ToElement();
    TiXmlElement *categoryKey = EnsureKey(root, categoryName);
    TiXmlElement *pluginKey = nullptr;
    // From what this process sees, without reading the file again: the reader that loaded the
    // description just did, and the change replaces the whole key in the file it is written
    // to anyway.
    VisitCatalogue(document->Path(), [&](TiXmlElement *catalogue) {
        TiXmlElement *seenCategory = FindKey(catalogue, categoryName);
        if (TiXmlElement *seen = seenCategory ? FindKey(seenCategory, pluginName) : nullptr)
            pluginKey = EnsureKeys(categoryKey)->InsertEndChild(*seen)->ToElement();
    });
    return CXmlRegistry(document, pluginKey, categoryKey, pluginName);
}

HRESULT CollectReplacement(const WCHAR *category, const WCHAR *plugin, const CXmlRegistry &key)
{
    if (!key.Element()) return E_HANDLE;
    std::shared_ptr<const TiXmlElement> copy(key.Element()->Clone()->ToElement());
    return Collect({KeyName(category), KeyName(plugin), std::move(copy)});
}

HRESULT CollectRemoval(const WCHAR *category, const WCHAR *plugin)
{
    Change change{KeyName(category), KeyName(plugin), nullptr};
    bool seen = false;
    VisitCatalogue(GetRegistryPath(), [&](TiXmlElement *catalogue) {
        TiXmlElement *seenCategory = FindKey(catalogue, change.category);
        seen = seenCategory && FindKey(seenCategory, change.plugin);
    });
    ZRPB_RETURN_IF_FAILED(Collect(std::move(change)));
    return seen ? S_OK : S_FALSE;
}

void ApplyCollectedChanges(const kit::WString &path, TiXmlElement *root)
{
    Collection &collection = TheCollection();
    const std::lock_guard<std::mutex> guard(collection.pendingLock);
    if (collection.pending.empty() || collection.path != path) return;
    for (const Change &change : collection.pending) Apply(root, change);
}

bool HasCollectedChanges(const kit::WString &path) noexcept
{
    Collection &collection = TheCollection();
    const std::lock_guard<std::mutex> guard(collection.pendingLock);
    return !collection.pending.empty() && collection.path == path;
}

CChangeCollectionScope::CChangeCollectionScope() noexcept
{
    Collection &collection = TheCollection();
    const std::lock_guard<std::mutex> guard(collection.lock);
    if (collection.installations++ != 0) return;
    try {
        const kit::WString path = GetRegistryPath();
        const std::lock_guard<std::mutex> pendingGuard(collection.pendingLock);
        collection.path = path;
    } catch (...) {
        // Without the path nothing can be collected: the changes are written one by one.
        return;
    }
    collection.lastWrite = Clock::now();
    collection.collecting.store(true);
}

CChangeCollectionScope::~CChangeCollectionScope()
{
    if (!m_finished) Finish();
}

void CChangeCollectionScope::WriteIfDue() noexcept
{
    Collection &collection = TheCollection();
    const std::lock_guard<std::mutex> guard(collection.lock);
    if (Clock::now() - collection.lastWrite >= CollectedChangesWriteInterval) (void)WritePending(collection);
}

HRESULT CChangeCollectionScope::Finish() noexcept
{
    if (m_finished) return S_OK;
    m_finished = true;
    Collection &collection = TheCollection();
    const std::lock_guard<std::mutex> guard(collection.lock);
    // Every installation writes what is collected when it ends, so its own changes are in the
    // file when it returns, whoever else is still running.
    const HRESULT hr = WritePending(collection);
    if (--collection.installations != 0) return hr;
    collection.collecting.store(false);
    bool dropped = false;
    {
        const std::lock_guard<std::mutex> pendingGuard(collection.pendingLock);
        dropped = !collection.pending.empty();
        collection.pending.clear();
    }
    // What could not be written must not go on being read from the cache either.
    if (dropped) ReleaseRegistryCache();
    return hr;
}
