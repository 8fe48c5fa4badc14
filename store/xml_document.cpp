#include "store/xml_document.h"

#include "kit/com_boundary.h"
#include "kit/error_info.h"
#include "kit/path_suffix.h"
#include "store/file_failure.h"
#include "store/xml_printer.h"

#include <boost/make_shared.hpp>

#include <exception>
#include <utility>

CXmlDocument::CXmlDocument(const kit::WString &path) : CXmlDocument(path, ReadCatalogueFile(path)) {}

CXmlDocument::CXmlDocument(const kit::WString &path, const CatalogueBytes &read)
    : m_path(path), m_tree(std::make_unique<TiXmlDocument>())
{
    m_source = LoadCatalogueTree(read, *m_tree);
}

CXmlDocument::CXmlDocument(const CXmlDocument &other)
    : m_path(other.m_path),
      m_source(other.m_source),
      m_tree(std::make_unique<TiXmlDocument>()),
      m_modified(other.m_modified),
      m_readOnly(other.m_readOnly)
{
    CopyTree(other.Xml(), *m_tree);
}

CXmlDocument::CXmlDocument(CatalogueVersionPtr version)
    : m_path(version->Path()), m_source(version->Source()), m_version(std::move(version))
{
    m_version->Opened();
}

CXmlDocument::~CXmlDocument()
{
    // Nobody is left to hear about a failure here; callers who care call Save first. A
    // document whose last handle goes while an exception unwinds holds changes that stopped
    // half-way (an allocation failed in the middle of a commit, say): those are never written.
    if (std::uncaught_exceptions() == 0 && FAILED(Save())) kit::ClearErrorDetail();
    if (m_version) m_version->Closed();
}

TiXmlDocument &CXmlDocument::Xml()
{
    if (SharesVersion()) CopyVersionTree(true);
    return *m_tree;
}

void CXmlDocument::TakePrivateTree()
{
    if (SharesVersion()) CopyVersionTree(false);
}

void CXmlDocument::CopyVersionTree(bool handlesExist)
{
    auto tree = std::make_unique<TiXmlDocument>();
    CopyTree(m_version->Tree(), *tree);
    m_trail.RecordCopy(m_version->Tree(), *tree, handlesExist);
    m_tree = std::move(tree);
}

boost::shared_ptr<CCatalogueVersion> CXmlDocument::TakeWrittenTree()
{
    kit::WString path = m_path;
    if (SharesVersion()) {
        // Written without a change to the tree: the handles stay on the version shared, and
        // the new one gets a copy. Rare.
        auto tree = std::make_unique<TiXmlDocument>();
        CopyTree(m_version->Tree(), *tree);
        return boost::make_shared<CCatalogueVersion>(std::move(path), m_source, std::move(tree));
    }
    // The arguments are taken only once the version is allocated. From here on nothing fails;
    // the elements stay where they are, so the handles on this document stay in their
    // generation.
    auto version = boost::make_shared<CCatalogueVersion>(std::move(path), m_source, std::move(m_tree));
    version->Opened();
    if (m_version) m_version->Closed();
    m_version = version;
    return version;
}

void CXmlDocument::SetReadOnly(bool readOnly) noexcept
{
    if (!readOnly)
        m_readOnly = false;
    else if (!m_modified)
        m_readOnly = true;
}

void CXmlDocument::MarkModified() noexcept
{
    if (!m_readOnly) m_modified = true;
}

HRESULT CXmlDocument::Save() noexcept
{
    if (!m_modified) return S_OK;
    // One attempt per set of changes: a failure that was reported is not followed by a
    // silent second try when the last handle goes.
    m_modified = false;
    return Write();
}

HRESULT CXmlDocument::Write()
{
    return kit::ComBoundary([&]() -> HRESULT {
        if (!m_writerLock) {
            auto lock = std::make_unique<CCatalogueWriterLock>(m_path);
            if (FAILED(lock->Status()))
                return FileFailure(lock->Status(), "cannot lock", CCatalogueWriterLock::LockFilePath(m_path));
            if (!SameContent(ReadCatalogueFile(m_path), m_source.read)) // no longer the file it was loaded from
                return FileFailure(HRESULT_FROM_WIN32(ERROR_FILE_INVALID), "changed since it was read:", m_path);
            m_writerLock = std::move(lock);
            m_readStamp = CCatalogueStamp::Of(m_path);
        }
        if (FAILED(m_writerLock->Status()))
            return FileFailure(m_writerLock->Status(), "cannot lock", CCatalogueWriterLock::LockFilePath(m_path));
        // A file that is there but could not be read would be replaced by what little this
        // document knows.
        if (FAILED(LoadStatus())) return FileFailure(LoadStatus(), "cannot read", m_path);
        // The copy of a malformed file is written rarely; its leftovers go with every write.
        const kit::WString malformedCopy = MalformedCopyPath(m_path);
        RemoveStaleTemporaries(malformedCopy);
        const boost::shared_ptr<const std::string> &source = m_source.read.bytes;
        std::string printed = PrintXmlDocument(std::as_const(*this).Xml(), HasByteOrderMark(), source ? source->size() : 0);
        if (m_source.malformed && source) {
            const HRESULT kept = ReplaceFileBesideCatalogue(malformedCopy, *source, m_path);
            if (FAILED(kept)) return FileFailure(kept, "cannot replace", malformedCopy);
        }
        ZRPB_RETURN_IF_FAILED(StillCurrent());
        if (const HRESULT replaced = ReplaceCatalogueFile(m_path, printed); FAILED(replaced))
            return FileFailure(replaced, replaced == HRESULT_FROM_WIN32(ERROR_INVALID_PRIMARY_GROUP)
                                             ? "cannot keep the group (this user is not in it) of"
                                             : "cannot replace",
                               m_path);
        m_readStamp = CCatalogueStamp::Of(m_path);
        m_source.read.bytes = boost::make_shared<const std::string>(std::move(printed));
        m_source.read.status = S_OK;
        m_source.malformed = false;
        if (m_onWritten) m_onWritten(*this);
        return S_OK;
    });
}

// Last look before the replace: the lock still on the file at the lock path, and the
// catalogue still the version this document was read from. Otherwise another writer may have
// written meanwhile, and this replace would erase it.
HRESULT CXmlDocument::StillCurrent() const
{
    if (FAILED(m_writerLock->StillHeld()))
        return FileFailure(CCatalogueWriterLock::LockLost(), "lost the lock (removed meanwhile):",
                           CCatalogueWriterLock::LockFilePath(m_path));
    if (CCatalogueStamp::Of(m_path) != m_readStamp)
        return FileFailure(CCatalogueWriterLock::LockLost(), "changed since it was read:", m_path);
    return S_OK;
}

kit::WString CXmlDocument::MalformedCopyPath(const kit::WString &path) { return kit::WithSuffix(path, ".bad"); }
