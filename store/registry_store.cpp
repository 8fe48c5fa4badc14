#include "store/registry_store.h"

#include "store/xml_document.h"

#include "kit/critical_section.h"
#include "store/catalogue_layout.h"
#include "store/collected_changes.h"
#include "store/installation_flag.h"
#include "store/registry_location.h"
#include "store/writer_lock.h"

#include <boost/make_shared.hpp>

#include <memory>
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

using Document = CXmlRegistry::CXmlDocument;
using Version = std::shared_ptr<const Document>;

// Built in this order at load and torn down in the opposite one: the store lock goes first,
// then the cache is dropped; its document is never modified, so nothing is written.
Version g_registryCache;
StoreLock g_storeLock;

// The first element is the root key, whatever its name; a document without one gets an
// "XMLRegistry" element, which by itself is not a change worth writing.
TiXmlElement *EnsureRoot(Document &document)
{
    TiXmlDocument &xml = document.Xml();
    TiXmlElement *root = xml.RootElement();
    if (!root) root = xml.InsertEndChild(TiXmlElement(layout::kRootElement))->ToElement();
    return root;
}

CXmlRegistry RootHandle(const CXmlRegistry::DocumentPtr &document)
{
    return CXmlRegistry(document, EnsureRoot(*document), nullptr, std::string());
}

// A version is complete before anyone shares it: its root is in place, and so are the
// changes that an installation has collected but not yet written.
Version NewVersion(std::shared_ptr<Document> version)
{
    ApplyCollectedChanges(version->Path(), EnsureRoot(*version));
    return version;
}

Version NewVersion(const kit::WString &path, const CatalogueBytes &read)
{
    return NewVersion(std::make_shared<Document>(path, read));
}

// A root handle on what the file holds, with the collected changes, for one writer alone.
CXmlRegistry FileRootHandle(const kit::WString &path, const CatalogueBytes &read)
{
    CXmlRegistry fresh = RootHandle(boost::make_shared<Document>(path, read));
    ApplyCollectedChanges(path, fresh.Element());
    return fresh;
}

// An opening of the version: a document of its own that shares the version's tree until it
// changes it, so readers never copy. A writer changes its copy, so it takes it at once, before
// it has handles that would have to follow.
CXmlRegistry OpenVersion(const Version &version, bool writer)
{
    auto opening = boost::make_shared<Document>(version);
    if (writer) opening->TakePrivateTree();
    TiXmlElement *root = const_cast<TiXmlElement *>(std::as_const(*opening).Xml().RootElement());
    return CXmlRegistry(opening, root, nullptr, std::string());
}

bool CacheServes(const kit::WString &path)
{
    if (!g_registryCache) return false;
    // A file that could not be read is tried again by the next access.
    return g_registryCache->Path() == path && SUCCEEDED(g_registryCache->LoadStatus());
}

// What the cache was made from, which a fresh read of an unchanged file then shares.
std::shared_ptr<const std::string> CachedBytes(const kit::WString &path)
{
    return CacheServes(path) ? g_registryCache->SourceBytes() : nullptr;
}

bool SameContent(const CatalogueBytes &read, const Document &document)
{
    if (read.status != document.LoadStatus()) return false;
    const auto &cached = document.SourceBytes();
    if (!read.bytes || !cached) return !read.bytes && !cached;
    return read.bytes == cached || *read.bytes == *cached;
}

} // namespace

bool HasWriteAccess(DWORD access) noexcept { return (access & kWriteRights) != 0; }

CXmlRegistry OpenRegistry(const kit::WString &path, bool forceReload, DWORD access)
{
    const bool writer = HasWriteAccess(access);
    std::unique_ptr<CCatalogueWriterLock> writerLock;
    if (writer) writerLock = std::make_unique<CCatalogueWriterLock>(path);

    Version version;
    Version replaced; // dropped after the store lock is left
    CXmlRegistry result;
    {
        kit::ScopedLock lock(g_storeLock.Section());
        const bool cacheServes = CacheServes(path);
        // Openings are made here, under the lock (see HasOpenings).
        if (cacheServes && !writer && !forceReload) {
            version = g_registryCache;
        } else {
            CatalogueBytes read = ReadCatalogueFile(path, CachedBytes(path));
            if (cacheServes && SameContent(read, *g_registryCache)) {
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
    if (writer) {
        result.GetDocument()->HoldWriterLock(std::move(writerLock));
        result.GetDocument()->SetReadOnly(false);
    }
    return result;
}

CXmlRegistry OpenRegistry(const kit::WString &path, bool forceReload) { return OpenRegistry(path, forceReload, KEY_READ); }

CXmlRegistry OpenCatalogue(DWORD access)
{
    return OpenRegistry(GetRegistryPath(), g_installationInProgress.load(std::memory_order_relaxed) != 0, access);
}

void VisitCatalogue(const kit::WString &path, const std::function<void(TiXmlElement *root)> &visit)
{
    Version replaced; // dropped after the store lock is left
    kit::ScopedLock lock(g_storeLock.Section());
    if (!CacheServes(path)) {
        Version fresh = NewVersion(path, ReadCatalogueFile(path));
        replaced = std::move(g_registryCache);
        g_registryCache = std::move(fresh);
    }
    visit(const_cast<TiXmlElement *>(g_registryCache->Xml().RootElement()));
}

void UpdateCachedCatalogue(const kit::WString &path, const std::function<void(TiXmlElement *root)> &update)
{
    Version replaced; // dropped after the store lock is left
    kit::ScopedLock lock(g_storeLock.Section());
    if (!CacheServes(path)) return;
    // A version is never changed under its readers: while it has any, the update makes the
    // next version from a copy of this one. Without readers it changes in place, so that an
    // installation's many commits do not copy the catalogue once each.
    if (!g_registryCache->HasOpenings() && g_registryCache.use_count() == 1) {
        Document &unread = const_cast<Document &>(*g_registryCache);
        unread.ForgetSharedForms();
        update(EnsureRoot(unread));
        return;
    }
    auto next = std::make_shared<Document>(*g_registryCache);
    update(EnsureRoot(*next));
    next->SetReadOnly(true);
    replaced = std::move(g_registryCache);
    g_registryCache = std::move(next);
}

void ReleaseRegistryCache() noexcept
{
    Version dropped;
    kit::ScopedLock lock(g_storeLock.Section());
    dropped = std::move(g_registryCache);
}

void PublishWrittenDocument(Document &written) noexcept
{
    Version replaced;
    try {
        std::shared_ptr<Document> next;
        if (HasCollectedChanges(written.Path())) {
            // The version adds what an installation collected after this write, which the
            // written document itself goes on without.
            next = std::make_shared<Document>(written);
            next->SetReadOnly(true);
        } else {
            next = written.PublishTree();
        }
        kit::ScopedLock lock(g_storeLock.Section());
        // Completed under the store lock: a change collected meanwhile is applied to whatever
        // the cache holds when it is collected, so it must not land in the version replaced.
        Version published = NewVersion(std::move(next));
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
