// CXmlRegistry::CXmlDocument: the registry file in memory. Held only by CXmlRegistry handles
// through shared ownership; destroyed, and then written if modified, with its last handle.
//
// A published version of the catalogue (registry_store.h) is a document that is never
// changed again. Each opening of it is a document of its own that shares the version's tree
// until its first change, which gives it a private copy of the tree (copy on write); the
// handles on the opening then follow their elements into that copy. A document that has
// been written hands its tree to the version published from it (PublishTree) and from then
// on shares it in the same way, so writing copies nothing.
//
// Writing replaces the file atomically (catalogue_file.h) and only under the catalogue's
// writer lock, and never over a file that could not be read. Before the first rewrite of a
// file that did not parse, its bytes are kept beside it (".bad"), since the rewrite holds
// only what the parser understood.
#pragma once

#include "store/catalogue_file.h"
#include "store/shared_forms.h"
#include "store/writer_lock.h"
#include "store/xml_registry.h"

#include <tinyxml.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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
    // An opening of a published version: read-only, unmodified, sharing the version's tree.
    explicit CXmlDocument(std::shared_ptr<const CXmlDocument> version);
    CXmlDocument &operator=(const CXmlDocument &) = delete;
    virtual ~CXmlDocument();

    // false makes the document writable. true makes it read-only only while it is not
    // modified, so that pending changes are still written.
    void SetReadOnly(bool readOnly) noexcept;
    // Has an effect only on a writable document.
    void MarkModified() noexcept;
    // The changes made so far are never written; the tree keeps them.
    void DiscardChanges() noexcept { m_modified = false; }
    bool IsModified() const noexcept { return m_modified; }
    bool IsReadOnly() const noexcept { return m_readOnly; }
    const kit::WString &Path() const noexcept { return m_path; }
    // The tree to change: an opening that still shares its version's tree copies it first.
    TiXmlDocument &Xml();
    // The tree as it is now, shared or private.
    const TiXmlDocument &Xml() const noexcept { return SharesVersion() ? *m_version->m_xml : *m_xml; }

    // Whether this is an opening that has not copied its version's tree.
    bool SharesVersion() const noexcept { return m_version && !m_copied; }
    // Counts the copies of the tree: a handle made before one follows its element with
    // Rebind.
    unsigned Generation() const noexcept { return m_generation; }
    // The element of the tree as it is now that stands where element stood in the tree of
    // generation, followed through every copy since; null for one that was not copied.
    TiXmlElement *Rebind(const TiXmlElement *element, unsigned generation) const;
    // Copies the version's tree now, before any handle on this opening exists (a writer, which
    // is about to change it anyway).
    void TakePrivateTree();
    // The forms readers share for the version this opening still shares; null otherwise,
    // since a tree of one's own may change.
    CSharedForms *SharedForms() const noexcept { return SharesVersion() ? &m_version->m_forms : nullptr; }
    // Of a version: whether an opening of it is alive. Openings are made under the store lock,
    // so a version without one, seen under that lock, is read by nobody and may be changed in
    // place (its forms then forgotten).
    bool HasOpenings() const noexcept { return m_openings.load(std::memory_order_acquire) != 0; }
    void ForgetSharedForms() { m_forms.Clear(); }

    // Of a document just written: a new version, read-only and unmodified, that takes over
    // this document's tree as written. This document then shares it as an opening of that
    // version does: its handles keep their elements, and its next change copies the tree.
    std::shared_ptr<CXmlDocument> PublishTree();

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
    // Never null; empty while the document shares its version's tree.
    std::unique_ptr<TiXmlDocument> m_xml = std::make_unique<TiXmlDocument>();
    bool m_byteOrderMark = false;
    std::shared_ptr<const std::string> m_sourceBytes;
    bool m_sourceMalformed = false;
    HRESULT m_loadStatus = S_FALSE;
    std::unique_ptr<CCatalogueWriterLock> m_writerLock;
    void CopyVersionTree(bool handlesExist);

    void ShareVersion(std::shared_ptr<const CXmlDocument> version) noexcept;

    // Set for an opening of a version; kept after the copy.
    std::shared_ptr<const CXmlDocument> m_version;
    bool m_copied = false;
    unsigned m_generation = 0;
    // For each copy, the elements of the tree copied and their copies, for handles made before
    // it: m_copies[g] leads from the tree of generation g to that of g + 1.
    std::vector<std::unordered_map<const TiXmlElement *, TiXmlElement *>> m_copies;
    // Of a version: the forms its readers share, and the count of its openings.
    mutable CSharedForms m_forms;
    mutable std::atomic<unsigned> m_openings{0};
};
