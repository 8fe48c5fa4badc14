#include "store/registry_store.h"

#include "kit/critical_section.h"
#include "store/change_stamp.h"
#include "store/installation_view.h"
#include "store/registry_location.h"
#include "store/replacement_notice.h"
#include "store/writer_lock.h"

#include <boost/make_shared.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace {

constexpr DWORD kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

class StoreLock {
public:
    StoreLock() noexcept : m_status(m_section.Init()) {}
    kit::CriticalSection &Section()
    {
        if (FAILED(m_status)) AtlThrow(m_status);
        return m_section;
    }

private:
    kit::CriticalSection m_section;
    HRESULT m_status;
};

using Version = boost::shared_ptr<CCatalogueVersion>;

// Built in this order at load and torn down in the opposite one: the store lock goes first,
// then the cache is dropped; its version is never written.
Version g_registryCache;
StoreLock g_storeLock;
std::atomic<IInstallationView *> g_installation{nullptr};

// A root handle for changing a version that nobody reads in place. Its indexes of long key
// lists are kept through the change, so that many small changes of a large catalogue do not
// index it anew once each.
CXmlRegistry ChangedInPlace(CCatalogueVersion &version)
{
    static const std::type_index kept = CXmlRegistry::KeyIndexForm();
    return CXmlRegistry::OnTree(EnsureRootElement(version.TreeOfUnreadVersion(&kept)), &version.Forms());
}

// A version is complete before anyone shares it: its root is in place, and so are the
// changes that an installation has collected but not yet written. A tree just written with
// every collected change (withCollected false) gets none of them again: applied twice, each
// would look its plugin up once more in a tree that has all of them.
Version Completed(Version version, bool withCollected = true)
{
    CXmlRegistry root = ChangedInPlace(*version);
    if (!withCollected) return version;
    if (IInstallationView *installation = RunningInstallation()) installation->ApplyCollected(version->Path(), root);
    return version;
}

Version NewVersion(const kit::WString &path, const CatalogueBytes &read)
{
    return Completed(boost::make_shared<CCatalogueVersion>(path, read));
}

void PublishWrittenDocument(CXmlDocument &written) noexcept;

// A root handle on what the file holds, with the collected changes, for one writer alone.
CXmlRegistry FileRootHandle(const kit::WString &path, const CatalogueBytes &read)
{
    auto document = boost::make_shared<CXmlDocument>(path, read);
    TiXmlElement *root = EnsureRootElement(document->Xml());
    CXmlRegistry tree = CXmlRegistry::OnTree(root);
    if (IInstallationView *installation = RunningInstallation()) installation->ApplyCollected(path, tree);
    return CXmlRegistry(document, root, nullptr, std::string());
}

// An opening of the version: a document of its own that shares the version's tree until it
// changes it, so readers never copy. A writer changes its copy, so it takes it at once, before
// it has handles that would have to follow.
CXmlRegistry OpenVersion(const Version &version, bool writer)
{
    auto opening = boost::make_shared<CXmlDocument>(version);
    if (writer) opening->TakePrivateTree();
    TiXmlElement *root = const_cast<TiXmlElement *>(std::as_const(*opening).Xml().RootElement());
    return CXmlRegistry(opening, root, nullptr, std::string());
}

bool CacheServes(const kit::WString &path)
{
    if (!g_registryCache) return false;
    // A file that could not be read is tried again by the next access.
    return g_registryCache->Path() == path && SUCCEEDED(g_registryCache->Source().read.status);
}

// What the cache was made from, which a fresh read of an unchanged file then shares.
boost::shared_ptr<const std::string> CachedBytes(const kit::WString &path)
{
    return CacheServes(path) ? g_registryCache->Source().read.bytes : nullptr;
}

// What a document wrote becomes the cached version.
void PublishWrittenDocument(CXmlDocument &written) noexcept
{
    Version replaced;
    try {
        Version next;
        IInstallationView *installation = RunningInstallation();
        const bool collectedAfter = installation && installation->HasCollected(written.Path());
        if (collectedAfter) {
            // The version adds what an installation collected after this write, which the
            // written document itself goes on without.
            auto tree = std::make_unique<TiXmlDocument>();
            CopyTree(std::as_const(written).Xml(), *tree);
            next = boost::make_shared<CCatalogueVersion>(written.Path(), written.Source(), std::move(tree));
        } else {
            next = written.TakeWrittenTree();
        }
        kit::ScopedLock lock(g_storeLock.Section());
        // Completed under the store lock: a change collected meanwhile is applied to whatever
        // the cache holds when it is collected, so it must not land in the version replaced.
        Version published = Completed(std::move(next), collectedAfter);
        replaced = std::move(g_registryCache);
        g_registryCache = std::move(published);
    } catch (...) {
        // Without a copy of what was written, the old snapshot must not serve either.
        try {
            kit::ScopedLock lock(g_storeLock.Section());
            replaced = std::move(g_registryCache);
        } catch (...) {
        }
    }
}

} // namespace

void SetInstallationView(IInstallationView *view) noexcept { g_installation.store(view); }

IInstallationView *RunningInstallation() noexcept { return g_installation.load(); }

bool HasWriteAccess(DWORD access) noexcept { return (access & kWriteRights) != 0; }

CXmlRegistry OpenRegistry(const kit::WString &path, bool forceReload, DWORD access)
{
    const bool writer = HasWriteAccess(access);
    // Once this process has learned that the file was replaced, the cache serves no more.
    if (TakeCatalogueReplacedNote(path)) forceReload = true;
    std::unique_ptr<CCatalogueWriterLock> writerLock;
    // Taken under the lock and before the read: a replace after it, by anyone, changes it.
    CCatalogueStamp readStamp;
    if (writer) {
        writerLock = std::make_unique<CCatalogueWriterLock>(path);
        readStamp = CCatalogueStamp::Of(path);
    }

    Version version;
    Version replaced; // dropped after the store lock is left
    CXmlRegistry result;
    {
        kit::ScopedLock lock(g_storeLock.Section());
        const bool cacheServes = CacheServes(path);
        // Openings are made here, under the lock (see CCatalogueVersion::HasOpenings).
        if (cacheServes && !writer && !forceReload) {
            version = g_registryCache;
        } else {
            CatalogueBytes read = ReadCatalogueFile(path, CachedBytes(path));
            if (cacheServes && SameContent(read, g_registryCache->Source().read)) {
                version = g_registryCache;
            } else if (!cacheServes || forceReload) {
                version = NewVersion(path, read);
                replaced = std::move(g_registryCache);
                g_registryCache = version;
            } else {
                // A writer sees the file as it is now; readers keep their snapshot
                // until this writer has written.
                result = FileRootHandle(path, read);
            }
        }
        if (version) result = OpenVersion(version, writer);
    }
    result.GetDocument()->PublishWritesTo(&PublishWrittenDocument);
    if (writer) {
        result.GetDocument()->HoldWriterLock(std::move(writerLock), readStamp);
        result.GetDocument()->SetReadOnly(false);
    }
    return result;
}

CXmlRegistry OpenRegistry(const kit::WString &path, bool forceReload) { return OpenRegistry(path, forceReload, KEY_READ); }

namespace {

// Whether the file at path is another than when this was last asked: its stamp names the
// version that lies there (a write renames a new file into place), so an access need not read
// a whole catalogue to find that nothing changed. The stamp is taken before the read that
// follows a change, so a write in between is found by the next access.
bool ChangedSinceLastAsked(const kit::WString &path)
{
    static std::mutex lock;
    static kit::WString seenPath;
    static CCatalogueStamp seen;
    const CCatalogueStamp now = CCatalogueStamp::Of(path);
    const std::lock_guard<std::mutex> guard(lock);
    if (seenPath == path && seen == now) return false;
    seenPath = path;
    seen = now;
    return true;
}

} // namespace

CXmlRegistry OpenCatalogue(DWORD access)
{
    // While an installation runs every access reads the file afresh once it changed, so that
    // what a module's DllInstall reads includes what other processes wrote meanwhile. (This
    // process's own collected changes are in every tree the store takes from the file anyway.)
    const kit::WString path = GetRegistryPath();
    return OpenRegistry(path, RunningInstallation() != nullptr && ChangedSinceLastAsked(path), access);
}

void VisitCatalogue(const kit::WString &path, const std::function<void(const CXmlRegistry &root)> &visit)
{
    Version replaced; // dropped after the store lock is left
    kit::ScopedLock lock(g_storeLock.Section());
    if (!CacheServes(path)) {
        Version fresh = NewVersion(path, ReadCatalogueFile(path));
        replaced = std::move(g_registryCache);
        g_registryCache = std::move(fresh);
    }
    // Through the version's indexes, which visit's lookups of a long key list then share.
    visit(CXmlRegistry::OnTree(const_cast<TiXmlElement *>(g_registryCache->Tree().RootElement()), &g_registryCache->Forms()));
}

void UpdateCachedCatalogue(const kit::WString &path, const std::function<void(CXmlRegistry &root)> &update)
{
    Version replaced; // dropped after the store lock is left
    kit::ScopedLock lock(g_storeLock.Section());
    if (!CacheServes(path)) return;
    // A version is never changed under its readers: while it has any, the update makes the
    // next version from a copy of this one. Without readers it changes in place, so that an
    // installation's many commits do not copy the catalogue once each.
    if (!g_registryCache->HasOpenings() && g_registryCache.use_count() == 1) {
        CXmlRegistry root = ChangedInPlace(*g_registryCache);
        update(root);
        return;
    }
    auto tree = std::make_unique<TiXmlDocument>();
    CopyTree(g_registryCache->Tree(), *tree);
    Version next = boost::make_shared<CCatalogueVersion>(path, g_registryCache->Source(), std::move(tree));
    CXmlRegistry root = ChangedInPlace(*next);
    update(root);
    replaced = std::move(g_registryCache);
    g_registryCache = std::move(next);
}

void ReleaseRegistryCache() noexcept
{
    Version dropped;
    kit::ScopedLock lock(g_storeLock.Section());
    dropped = std::move(g_registryCache);
}
