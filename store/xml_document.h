// CXmlRegistry::CXmlDocument: the registry file in memory. Held only by CXmlRegistry handles
// through shared ownership; destroyed, and then written if modified, with its last handle.
//
// Writing replaces the file atomically (catalogue_file.h) and only under the catalogue's
// writer lock, and never over a file that could not be read. Before the first rewrite of a
// file that did not parse, its bytes are kept beside it (".bad"), since the rewrite holds
// only what the parser understood.
#pragma once

#include "store/catalogue_file.h"
#include "store/writer_lock.h"
#include "store/xml_registry.h"

#include <tinyxml.h>

#include <memory>
#include <string>

class CXmlRegistry::CXmlDocument {
public:
    // Loads the file; never fails for reasons of the file: a missing, unreadable or malformed
    // one gives what could be read, possibly nothing.
    explicit CXmlDocument(const kit::WString &path);
    // From bytes the caller has already read from path.
    CXmlDocument(const kit::WString &path, const CatalogueBytes &read);
    // A deep copy: flags, path, tree, byte-order mark and what the source was loaded from.
    // The writer lock stays with the source.
    CXmlDocument(const CXmlDocument &other);
    CXmlDocument &operator=(const CXmlDocument &) = delete;
    virtual ~CXmlDocument();

    // false makes the document writable. true makes it read-only only while it is not
    // modified, so that pending changes are still written.
    void SetReadOnly(bool readOnly) noexcept;
    // Has an effect only on a writable document.
    void MarkModified() noexcept;
    bool IsModified() const noexcept { return m_modified; }
    bool IsReadOnly() const noexcept { return m_readOnly; }
    const kit::WString &Path() const noexcept { return m_path; }
    TiXmlDocument &Xml() noexcept { return m_xml; }
    const TiXmlDocument &Xml() const noexcept { return m_xml; }

    // See CXmlRegistry::Save. A document that holds no writer lock takes one here, and then
    // refuses (ERROR_FILE_INVALID) when the file changed since it was loaded: its changes
    // would otherwise erase another writer's.
    HRESULT Save() noexcept;

    // What the document was made from.
    const std::shared_ptr<const std::string> &SourceBytes() const noexcept { return m_sourceBytes; }
    bool SourceMalformed() const noexcept { return m_sourceMalformed; }
    HRESULT LoadStatus() const noexcept { return m_loadStatus; }
    bool HasByteOrderMark() const noexcept { return m_byteOrderMark; }

    // The lock under which the document was copied from the file; released with it.
    void HoldWriterLock(std::unique_ptr<CCatalogueWriterLock> lock) noexcept { m_writerLock = std::move(lock); }
    bool HoldsWriterLock() const noexcept { return m_writerLock != nullptr; }

    static kit::WString MalformedCopyPath(const kit::WString &path);

private:
    void Load(const CatalogueBytes &read);
    HRESULT Write();

    bool m_modified = false;
    bool m_readOnly = true;
    kit::WString m_path;
    TiXmlDocument m_xml;
    bool m_byteOrderMark = false;
    std::shared_ptr<const std::string> m_sourceBytes;
    bool m_sourceMalformed = false;
    HRESULT m_loadStatus = S_FALSE;
    std::unique_ptr<CCatalogueWriterLock> m_writerLock;
};
