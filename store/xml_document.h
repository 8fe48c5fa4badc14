// CXmlDocument (CXmlRegistry::CXmlDocument to the handles): one opening of the catalogue, the
// tree that the key handles of one caller work on (xml_registry.h). Held by those handles
// through shared ownership, and destroyed, then written if modified, with the last of them.
//
// An opening of a published version (catalogue_version.h) shares the version's tree until
// its first change, which gives it a private copy (copy on write); the handles on it then
// follow their elements into the copy (element_trail.h). A document read from a file by itself
// has a tree of its own from the start.
//
// Writing replaces the file atomically (catalogue_file.h), only under the catalogue's writer
// lock, and never over a file that could not be read. Before the first rewrite of a file that
// did not parse, its bytes are kept beside it (".bad"). The opener may ask to be told of each
// write (PublishWritesTo): the store publishes what was written as the next version, which the
// document then shares as any opening does, so writing copies nothing.
#pragma once

#include "store/catalogue_version.h"
#include "store/change_stamp.h"
#include "store/element_trail.h"
#include "store/writer_lock.h"

#include <memory>

class CXmlDocument {
public:
    // Loads the file; never fails for reasons of the file.
    explicit CXmlDocument(const kit::WString &path);
    // From bytes the caller has already read from path.
    CXmlDocument(const kit::WString &path, const CatalogueBytes &read);
    // A deep copy: flags, path, tree and source. The writer lock and the receiver of writes
    // stay with the original.
    CXmlDocument(const CXmlDocument &other);
    // An opening of a published version: read-only, unmodified, sharing the version's tree.
    explicit CXmlDocument(CatalogueVersionPtr version);
    CXmlDocument &operator=(const CXmlDocument &) = delete;
    ~CXmlDocument();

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
    const TiXmlDocument &Xml() const noexcept { return SharesVersion() ? m_version->Tree() : *m_tree; }
    // Copies the version's tree now, before any handle on this opening exists (a writer, which
    // is about to change it anyway).
    void TakePrivateTree();

    // Whether this is an opening that has not copied its version's tree.
    bool SharesVersion() const noexcept { return m_version && !m_tree; }
    // The forms readers share for the version this opening still shares; null otherwise,
    // since a tree of one's own may change.
    CSharedForms *SharedForms() const noexcept { return SharesVersion() ? &m_version->Forms() : nullptr; }
    // Where handles made on an earlier tree of this document find their elements now.
    const CElementTrail &Trail() const noexcept { return m_trail; }

    // Writes the changes now, if there are any, and returns what the write gave: S_OK, or the
    // failure of the lock, the open, write, flush or replace. A document that holds no writer
    // lock takes one here, and then refuses (ERROR_FILE_INVALID) when the file changed since
    // it was loaded: its changes would otherwise erase another writer's. A document that holds
    // one refuses the same way (CCatalogueWriterLock::LockLost) when, just before the replace,
    // its lock no longer holds or the file is no longer the version it was read as: the
    // caller starts again from the file. Either way these changes are not written again;
    // later ones are.
    HRESULT Save() noexcept;

    // Called after each write of this document, with it: the opener's chance to publish what
    // was written (TakeWrittenTree).
    using WriteReceiver = void (*)(CXmlDocument &written) noexcept;
    void PublishWritesTo(WriteReceiver receiver) noexcept { m_onWritten = receiver; }
    // Of a document just written: what it wrote, as a new version that takes over its tree.
    // The document then shares that version as an opening of it does: its handles keep their
    // elements, and its next change copies the tree.
    boost::shared_ptr<CCatalogueVersion> TakeWrittenTree();

    // What the document was made from, and how the file read (catalogue_file.h).
    const CatalogueSource &Source() const noexcept { return m_source; }
    HRESULT LoadStatus() const noexcept { return m_source.read.status; }
    bool SourceMalformed() const noexcept { return m_source.malformed; }
    bool HasByteOrderMark() const noexcept { return m_source.byteOrderMark; }

    // The lock under which the document was copied from the file, and the file's stamp as it
    // was taken under it before the read; released with it.
    void HoldWriterLock(std::unique_ptr<CCatalogueWriterLock> lock, const CCatalogueStamp &read) noexcept
    {
        m_writerLock = std::move(lock);
        m_readStamp = read;
    }
    bool HoldsWriterLock() const noexcept { return m_writerLock != nullptr; }

    static kit::WString MalformedCopyPath(const kit::WString &path);

private:
    HRESULT Write();
    HRESULT StillCurrent() const;
    void CopyVersionTree(bool handlesExist);

    kit::WString m_path;
    CatalogueSource m_source;
    // The version this opening shares, kept after the copy; null for a document of its own.
    CatalogueVersionPtr m_version;
    // The tree of one's own; null while the opening shares its version's.
    std::unique_ptr<TiXmlDocument> m_tree;
    CElementTrail m_trail;
    bool m_modified = false;
    bool m_readOnly = true;
    std::unique_ptr<CCatalogueWriterLock> m_writerLock;
    CCatalogueStamp m_readStamp;
    WriteReceiver m_onWritten = nullptr;
};
