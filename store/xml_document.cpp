#include "store/xml_document.h"

#include <exception>
#include <memory>

#include "kit/com_boundary.h"
#include "store/registry_store.h"
#include "store/xml_parser.h"
#include "store/xml_printer.h"

#include <utility>
#include <vector>

namespace {

// The library's own deep copy leaks the node it is building when an allocation fails part-way
// (the clone is not yet linked to anything); here every node belongs to a holder until its
// parent has it.
void CopyNodes(const TiXmlNode &from, TiXmlNode &to)
{
    for (const TiXmlNode *child = from.FirstChild(); child; child = child->NextSibling()) {
        std::unique_ptr<TiXmlNode> copy;
        if (const TiXmlElement *element = child->ToElement()) {
            auto made = std::make_unique<TiXmlElement>(element->Value());
            for (const TiXmlAttribute *a = element->FirstAttribute(); a; a = a->Next())
                made->SetAttribute(a->Name(), a->Value());
            CopyNodes(*element, *made);
            copy = std::move(made);
        } else if (const TiXmlText *text = child->ToText()) {
            auto made = std::make_unique<TiXmlText>(text->Value());
            made->SetCDATA(text->CDATA());
            copy = std::move(made);
        } else if (const TiXmlComment *comment = child->ToComment()) {
            copy = std::make_unique<TiXmlComment>(comment->Value());
        } else if (const TiXmlDeclaration *declaration = child->ToDeclaration()) {
            copy = std::make_unique<TiXmlDeclaration>(declaration->Version(), declaration->Encoding(),
                                                     declaration->Standalone());
        } else if (child->ToUnknown()) {
            auto made = std::make_unique<TiXmlUnknown>();
            made->SetValue(child->Value());
            copy = std::move(made);
        } else {
            continue;
        }
        to.LinkEndChild(copy.release());
    }
}

bool StartsWithByteOrderMark(const std::string &bytes) { return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0; }

bool SameBytes(const std::shared_ptr<const std::string> &a, const std::shared_ptr<const std::string> &b)
{
    if (!a || !b) return !a && !b;
    return a == b || *a == *b;
}

} // namespace

CXmlRegistry::CXmlDocument::CXmlDocument(const kit::WString &path) : m_path(path) { Load(ReadCatalogueFile(path)); }

CXmlRegistry::CXmlDocument::CXmlDocument(const kit::WString &path, const CatalogueBytes &read) : m_path(path)
{
    Load(read);
}

CXmlRegistry::CXmlDocument::CXmlDocument(const CXmlDocument &other)
    : m_modified(other.m_modified),
      m_readOnly(other.m_readOnly),
      m_path(other.m_path),
      m_byteOrderMark(other.m_byteOrderMark),
      m_sourceBytes(other.m_sourceBytes),
      m_sourceMalformed(other.m_sourceMalformed),
      m_loadStatus(other.m_loadStatus)
{
    CopyNodes(other.Xml(), *m_xml);
}

CXmlRegistry::CXmlDocument::CXmlDocument(std::shared_ptr<const CXmlDocument> version)
    : m_path(version->m_path),
      m_byteOrderMark(version->m_byteOrderMark),
      m_sourceBytes(version->m_sourceBytes),
      m_sourceMalformed(version->m_sourceMalformed),
      m_loadStatus(version->m_loadStatus),
      m_version(std::move(version))
{
    m_version->m_openings.fetch_add(1, std::memory_order_relaxed);
}

void CXmlRegistry::CXmlDocument::ShareVersion(std::shared_ptr<const CXmlDocument> version) noexcept
{
    version->m_openings.fetch_add(1, std::memory_order_relaxed);
    if (m_version) m_version->m_openings.fetch_sub(1, std::memory_order_release);
    m_version = std::move(version);
    m_copied = false;
}

TiXmlDocument &CXmlRegistry::CXmlDocument::Xml()
{
    if (SharesVersion()) CopyVersionTree(true);
    return *m_xml;
}

void CXmlRegistry::CXmlDocument::CopyVersionTree(bool handlesExist)
{
    std::unordered_map<const TiXmlElement *, TiXmlElement *> copies;
    auto tree = std::make_unique<TiXmlDocument>();
    CopyNodes(*m_version->m_xml, *tree);
    if (handlesExist) {
        // Handles made before the copy find their elements through this map, however the
        // copy changes afterwards; right after the copy the two trees match node for node.
        std::vector<std::pair<const TiXmlNode *, TiXmlNode *>> pending{{m_version->m_xml.get(), tree.get()}};
        while (!pending.empty()) {
            auto [from, to] = pending.back();
            pending.pop_back();
            const TiXmlNode *child = from->FirstChild();
            TiXmlNode *copy = to->FirstChild();
            for (; child && copy; child = child->NextSibling(), copy = copy->NextSibling()) {
                if (const TiXmlElement *element = child->ToElement()) copies.emplace(element, copy->ToElement());
                pending.emplace_back(child, copy);
            }
        }
    }
    m_copies.push_back(std::move(copies));
    m_xml = std::move(tree);
    m_copied = true;
    ++m_generation;
}

void CXmlRegistry::CXmlDocument::TakePrivateTree()
{
    if (SharesVersion()) CopyVersionTree(false);
}

TiXmlElement *CXmlRegistry::CXmlDocument::Rebind(const TiXmlElement *element, unsigned generation) const
{
    TiXmlElement *now = const_cast<TiXmlElement *>(element);
    for (unsigned g = generation; now && g < m_generation; ++g) {
        auto found = m_copies[g].find(now);
        now = found != m_copies[g].end() ? found->second : nullptr;
    }
    return now;
}

std::shared_ptr<CXmlRegistry::CXmlDocument> CXmlRegistry::CXmlDocument::PublishTree()
{
    auto version = std::make_shared<CXmlDocument>(m_path, CatalogueBytes());
    version->m_byteOrderMark = m_byteOrderMark;
    version->m_sourceBytes = m_sourceBytes;
    version->m_sourceMalformed = m_sourceMalformed;
    version->m_loadStatus = m_loadStatus;
    if (SharesVersion()) {
        // Written without a change to the tree: the handles stay on the version shared, and
        // the new one gets a copy. Rare.
        CopyNodes(*m_version->m_xml, *version->m_xml);
        return version;
    }
    auto emptied = std::make_unique<TiXmlDocument>();
    // From here on nothing fails. The elements stay where they are, so the handles on this
    // document stay in their generation.
    version->m_xml.swap(m_xml);
    m_xml = std::move(emptied);
    ShareVersion(version);
    return version;
}

CXmlRegistry::CXmlDocument::~CXmlDocument()
{
    // Nobody is left to hear about a failure here; callers who care call Save first. A
    // document whose last handle goes while an exception unwinds holds changes that stopped
    // half-way (an allocation failed in the middle of a commit, say): those are never written.
    if (std::uncaught_exceptions() > 0) return;
    Save();
    // Release: what this opening read of the version comes before a change in place.
    if (m_version) m_version->m_openings.fetch_sub(1, std::memory_order_release);
}

void CXmlRegistry::CXmlDocument::Load(const CatalogueBytes &read)
{
    m_loadStatus = read.status;
    if (read.status != S_OK || !read.bytes) return;
    m_sourceBytes = read.bytes;
    m_byteOrderMark = StartsWithByteOrderMark(*read.bytes);
    // Nothing asks the module's documents for rows and columns; counting them is a quarter of
    // the library's parse.
    m_xml->SetTabSize(0);
    m_sourceMalformed = !ParseXmlDocument(*read.bytes, *m_xml);
    // What the library reads beyond XML is not kept: the rewrite must be well-formed, and the
    // original is kept beside it (".bad") as for any malformed file.
    if (DropWhatIsNotWellFormed(*m_xml, m_byteOrderMark)) m_sourceMalformed = true;
}

void CXmlRegistry::CXmlDocument::SetReadOnly(bool readOnly) noexcept
{
    if (!readOnly)
        m_readOnly = false;
    else if (!m_modified)
        m_readOnly = true;
}

void CXmlRegistry::CXmlDocument::MarkModified() noexcept
{
    if (!m_readOnly) m_modified = true;
}

HRESULT CXmlRegistry::CXmlDocument::Save() noexcept
{
    if (!m_modified) return S_OK;
    // One attempt per set of changes: a failure that was reported is not followed by a
    // silent second try when the last handle goes.
    m_modified = false;
    return Write();
}

HRESULT CXmlRegistry::CXmlDocument::Write()
{
    return kit::ComBoundary([&]() -> HRESULT {
        if (!m_writerLock) {
            auto lock = std::make_unique<CCatalogueWriterLock>(m_path);
            ZRPB_RETURN_IF_FAILED(lock->Status());
            CatalogueBytes now = ReadCatalogueFile(m_path);
            if (now.status != m_loadStatus || !SameBytes(now.bytes, m_sourceBytes))
                return HRESULT_FROM_WIN32(ERROR_FILE_INVALID); // no longer the file it was loaded from
            m_writerLock = std::move(lock);
        }
        ZRPB_RETURN_IF_FAILED(m_writerLock->Status());
        // A file that is there but could not be read would be replaced by what little this
        // document knows.
        if (FAILED(m_loadStatus)) return m_loadStatus;
        // The copy of a malformed file is written rarely; its leftovers go with every write.
        RemoveStaleTemporaries(MalformedCopyPath(m_path));
        std::string printed = PrintXmlDocument(std::as_const(*this).Xml(), m_byteOrderMark,
                                               m_sourceBytes ? m_sourceBytes->size() : 0);
        if (m_sourceMalformed && m_sourceBytes)
            ZRPB_RETURN_IF_FAILED(ReplaceCatalogueFile(MalformedCopyPath(m_path), *m_sourceBytes));
        ZRPB_RETURN_IF_FAILED(ReplaceCatalogueFile(m_path, printed));
        m_sourceBytes = std::make_shared<const std::string>(std::move(printed));
        m_sourceMalformed = false;
        m_loadStatus = S_OK;
        PublishWrittenDocument(*this);
        return S_OK;
    });
}

kit::WString CXmlRegistry::CXmlDocument::MalformedCopyPath(const kit::WString &path)
{
    kit::WString copy = path;
    for (const char *p = ".bad"; *p; ++p) copy += static_cast<WCHAR>(*p);
    return copy;
}
