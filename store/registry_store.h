// Access to the catalogue: OpenRegistry hands every caller an opening of its own
// (xml_document.h), taken under the store lock from the process-wide cache or from the file.
//
// The cache holds the current version (catalogue_version.h), which never changes once
// published. A reader's opening shares that version's tree until it first changes it, and
// only then copies it; readers therefore share one tree, and with it the forms derived from it
// (SharedForms), while each still has a view of its own.
//
// Readers get the cached version, which is reused until a forced reload or a write of this
// process. An access with write rights (KEY_SET_VALUE or KEY_CREATE_SUB_KEY in the mask)
// first takes the catalogue's writer lock (writer_lock.h), outside the store lock, and gets
// its opening from the file as it is now; it keeps the lock until the opening has been written.
// What an opening writes becomes the new version, so later accesses in this process see the
// change without reading the file.
//
// A thread that holds a writable opening must release it before it opens another one.
#pragma once

#include "store/xml_registry.h"

#include <functional>

// Whether an access mask asks for a writable opening.
bool HasWriteAccess(DWORD access) noexcept;

// A root handle on an opening of its own: read-only unless access has write rights.
// forceReload reads the file even when the cache could serve (skipping the parse when the
// bytes are those of the cache) and replaces the cache with it.
CXmlRegistry OpenRegistry(const kit::WString &path, bool forceReload, DWORD access);
// The same with read access.
CXmlRegistry OpenRegistry(const kit::WString &path, bool forceReload);

// OpenRegistry on the catalogue beside the module, reloading while an installation runs.
CXmlRegistry OpenCatalogue(DWORD access);

// Calls visit with the cache's root element under the store lock, the file read into the
// cache first when nothing is cached: for looking at the catalogue as this process sees it,
// without copying it. visit must not change the tree, nor call back into the store.
void VisitCatalogue(const kit::WString &path, const std::function<void(const CXmlRegistry &root)> &visit);

// Changes the cached version in place under the store lock, when the cache holds path: for
// what an installation collects (installation_view.h), which readers must see at once.
void UpdateCachedCatalogue(const kit::WString &path, const std::function<void(CXmlRegistry &root)> &update);

// Drops the cache without writing anything. Runs at unload; tests use it to start afresh, and
// an installation whose collected changes could not be written uses it so that nobody goes on
// reading them.
void ReleaseRegistryCache() noexcept;
