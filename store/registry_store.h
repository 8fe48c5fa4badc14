// Access to the catalogue: OpenRegistry hands every caller a private copy of the registry
// document, taken from the process-wide cache under the store lock.
//
// The cache holds the current version: a document that is never changed once published. A
// copy is an opening of that version (xml_document.h) that shares its tree until the copy is
// first changed, and only then copies it; readers therefore share one tree, and with it the
// forms derived from it (SharedForms), while each still sees a copy of its own.
//
// Readers get the cached version, which is reused until a forced reload or a write of this
// process. An access with write rights (KEY_SET_VALUE or KEY_CREATE_SUB_KEY in the mask)
// first takes the catalogue's writer lock (writer_lock.h), outside the store lock, and gets
// its copy from the file as it is now; it keeps the lock until the copy has been written.
// When a copy is written, what it wrote becomes the new version, so later accesses in this
// process see the change without reading the file.
//
// A thread that holds a writable copy must release it before it opens another one.
#pragma once

#include "store/xml_registry.h"

#include <functional>

// Whether an access mask asks for a writable copy.
bool HasWriteAccess(DWORD access) noexcept;

// A root handle on a private copy: read-only unless access has write rights. forceReload
// reads the file even when the cache could serve (skipping the parse when the bytes are those
// of the cache) and replaces the cache with it.
CXmlRegistry OpenRegistry(const kit::WString &path, bool forceReload, DWORD access);
// The same with read access.
CXmlRegistry OpenRegistry(const kit::WString &path, bool forceReload);

// OpenRegistry on the catalogue beside the module, reloading while an installation runs.
CXmlRegistry OpenCatalogue(DWORD access);

// Calls visit with the cache's root element under the store lock, the file read into the
// cache first when nothing is cached: for looking at the catalogue as this process sees it,
// without copying it. visit must not change the tree, nor call back into the store.
void VisitCatalogue(const kit::WString &path, const std::function<void(TiXmlElement *root)> &visit);

// Changes the cached document in place under the store lock, when the cache holds path. For
// the collected changes of an installation (collected_changes.h), which readers see at once.
void UpdateCachedCatalogue(const kit::WString &path, const std::function<void(TiXmlElement *root)> &update);

// Drops the cache without writing anything. Runs at unload; tests use it to start afresh.
void ReleaseRegistryCache() noexcept;

// Called by a document that was just written: what it wrote becomes the cached version. The
// version takes over the document's tree (PublishTree, xml_document.h), unless an installation
// has collected changes that the version must add.
void PublishWrittenDocument(CXmlRegistry::CXmlDocument &written) noexcept;
