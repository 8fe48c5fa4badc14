#include "store/registry_store.h"

#include "kit/critical_section.h"
#include "store/collected_changes.h"
#include "store/installation_flag.h"
#include "store/registry_location.h"
#include "store/writer_lock.h"

#include <boost/make_shared.hpp>

#include <memory>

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

// Built in this order at load and torn down in the opposite one: the store lock goes first,
// then the cache is dropped; its document is never modified, so nothing is written.
std::unique_ptr<CXmlRegistry> g_registryCache;
StoreLock g_storeLock;

using Document = CXmlRegistry::CXmlDocument;

// The first element is the root key, whatever its name; a document without one gets an
// "XMLRegistry" element, which by itself is not a change worth writing.
CXmlRegistry RootHandle(const CXmlRegistry::DocumentPtr &document)
{
    TiXmlDocument &xml = document->Xml();
    TiXmlElement *root = xml.RootElement();
    if (!root) root = xml.InsertEndChild(TiXmlElement("XMLRegistry"))->ToElement();
    return CXmlRegistry(document, root, nullptr, std::string());
}

// A root handle on what the file holds, with the changes that an installation has collected
// but not yet written.
CXmlRegistry FileRootHandle(const kit::WString &path, const CatalogueBytes &read)
{
    CXmlRegistry fresh = RootHandle(boost::make_shared<Document>(path, read));
    ApplyCollectedChanges(path, fresh.Element());
    return fresh;
}

// A deep copy, read-only and not modified like the cached document it comes from.
CXmlRegistry CreatePrivateCopy(const CXmlRegistry &cached)
{
    return RootHandle(boost::make_shared<Document>(*cached.GetDocument()));
}

bool CacheServes(const kit::WString &path)
{
    if (!g_registryCache || !g_registryCache->GetDocument()) return false;
    const Document &cached = *g_registryCache->GetDocument();
    // A file that could not be read is tried again by the next access.
    return cached.Path() == path && SUCCEEDED(cached.LoadStatus());
}

bool SameContent(const CatalogueBytes &read, const Document &document)
{
    if (read.status != document.LoadStatus()) return false;
    const auto &cached = document.SourceBytes();
    if (!read.bytes || !cached) return !read.bytes && !cached;
    return *read.bytes == *cached;
}

} // namespace

bool HasWriteAccess(DWORD access) noexcept { return (access & kWriteRights) != 0; }

CXmlRegistry OpenRegistry(const kit::WString &path, bool forceReload, DWORD access)
{
    const bool writer = HasWriteAccess(access);
    std::unique_ptr<CCatalogueWriterLock> writerLock;
    if (writer) writerLock = std::make_unique<CCatalogueWriterLock>(path);

    CXmlRegistry result;
    std::unique_ptr<CXmlRegistry> replaced; // dropped after the store lock is left
    {
        kit::ScopedLock lock(g_storeLock.Section());
        const bool cacheServes = CacheServes(path);
        if (cacheServes && !writer && !forceReload) {
            result = CreatePrivateCopy(*g_registryCache);
        } else {
            CatalogueBytes read = ReadCatalogueFile(path);
            if (cacheServes && SameContent(read, *g_registryCache->GetDocument())) {
                result = CreatePrivateCopy(*g_registryCache);
            } else {
                CXmlRegistry fresh = FileRootHandle(path, read);
                if (!cacheServes || forceReload) {
                    result = CreatePrivateCopy(fresh);
                    replaced = std::move(g_registryCache);
                    g_registryCache = std::make_unique<CXmlRegistry>(std::move(fresh));
                } else {
                    // A writer sees the file as it is now; readers keep their snapshot
                    // until this writer has written.
                    result = std::move(fresh);
                }
            }
        }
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
    std::unique_ptr<CXmlRegistry> replaced; // dropped after the store lock is left
    kit::ScopedLock lock(g_storeLock.Section());
    const CatalogueBytes read = ReadCatalogueFile(path);
    if (!CacheServes(path) || !SameContent(read, *g_registryCache->GetDocument())) {
        auto fresh = std::make_unique<CXmlRegistry>(FileRootHandle(path, read));
        replaced = std::move(g_registryCache);
        g_registryCache = std::move(fresh);
    }
    visit(g_registryCache->Element());
}

void UpdateCachedCatalogue(const kit::WString &path, const std::function<void(TiXmlElement *root)> &update)
{
    kit::ScopedLock lock(g_storeLock.Section());
    if (CacheServes(path)) update(g_registryCache->Element());
}

void ReleaseRegistryCache() noexcept
{
    std::unique_ptr<CXmlRegistry> dropped;
    kit::ScopedLock lock(g_storeLock.Section());
    dropped = std::move(g_registryCache);
}

void PublishWrittenDocument(const Document &written) noexcept
{
    std::unique_ptr<CXmlRegistry> replaced;
    try {
        auto snapshot = boost::make_shared<Document>(written);
        snapshot->SetReadOnly(true);
        auto handle = std::make_unique<CXmlRegistry>(RootHandle(snapshot));
        // What an installation collected after this write goes on being seen.
        ApplyCollectedChanges(snapshot->Path(), handle->Element());
        kit::ScopedLock lock(g_storeLock.Section());
        replaced = std::move(g_registryCache);
        g_registryCache = std::move(handle);
    } catch (...) {
        // Without a copy of what was written, the old snapshot must not serve either.
        try {
            kit::ScopedLock lock(g_storeLock.Section());
            replaced = std::move(g_registryCache);
        } catch (...) {
        }
    }
}
