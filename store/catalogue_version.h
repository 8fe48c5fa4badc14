// CCatalogueVersion: one version of the catalogue as this process knows it, as the file held
// it when it was read or as this process wrote it, and never changed once published. It holds
// the tree, what the tree was made from, and what readers derive from it (CSharedForms: the
// decoded categories, the indexes of long key lists). The store's cache holds the current
// version (registry_store.h); each opening of the catalogue (CXmlRegistry::CXmlDocument,
// xml_document.h) shares one until it changes its view of it.
#pragma once

#include "store/catalogue_file.h"
#include "store/shared_forms.h"

#include <boost/shared_ptr.hpp>
#include <tinyxml.h>

#include <atomic>
#include <memory>
#include <typeindex>

// What a tree was made from.
struct CatalogueSource {
    // How the file read: S_FALSE, and no bytes, until a file was read or written.
    CatalogueBytes read;
    bool byteOrderMark = false;
    // The file held more or other than the tree keeps: its bytes go beside it (".bad") before
    // the first rewrite, since the rewrite holds only what the parser understood.
    bool malformed = false;
};

// Parses what was read into an empty tree. Never fails for reasons of the file: a missing,
// unreadable or malformed one gives what could be read, possibly nothing.
CatalogueSource LoadCatalogueTree(const CatalogueBytes &read, TiXmlDocument &tree);

// Appends copies of from's children to to. The library's own deep copy leaks the node it is
// building when an allocation fails part-way; here every node belongs to a holder until its
// parent has it.
void CopyTree(const TiXmlNode &from, TiXmlNode &to);

// The first element is the root key, whatever its name; a tree without one gets an
// "XMLRegistry" element, which by itself is not a change worth writing.
TiXmlElement *EnsureRootElement(TiXmlDocument &tree);

class CCatalogueVersion {
public:
    // The file at path as read.
    CCatalogueVersion(kit::WString path, const CatalogueBytes &read);
    // A tree made from source, which the version takes over.
    CCatalogueVersion(kit::WString path, CatalogueSource source, std::unique_ptr<TiXmlDocument> tree) noexcept;
    CCatalogueVersion(const CCatalogueVersion &) = delete;
    CCatalogueVersion &operator=(const CCatalogueVersion &) = delete;

    const kit::WString &Path() const noexcept { return m_path; }
    const CatalogueSource &Source() const noexcept { return m_source; }
    // The store completes a version before anyone shares it: its root element is in place.
    const TiXmlDocument &Tree() const noexcept { return *m_tree; }
    CSharedForms &Forms() const noexcept { return m_forms; }

    // The openings that share the version. They are made under the store lock, so a version
    // without one, seen under that lock, is read by nobody.
    void Opened() const noexcept { m_openings.fetch_add(1, std::memory_order_relaxed); }
    // Release: what the opening read of the version comes before a change in place.
    void Closed() const noexcept { m_openings.fetch_sub(1, std::memory_order_release); }
    bool HasOpenings() const noexcept { return m_openings.load(std::memory_order_acquire) != 0; }

    // The tree of a version that nobody reads and only the store holds, to change in place;
    // what was derived from it is forgotten first, but for the forms of type kept, which the
    // changer keeps true (CXmlRegistry::OnTree).
    TiXmlDocument &TreeOfUnreadVersion(const std::type_index *kept = nullptr);

private:
    kit::WString m_path;
    CatalogueSource m_source;
    std::unique_ptr<TiXmlDocument> m_tree;
    mutable CSharedForms m_forms;
    mutable std::atomic<unsigned> m_openings{0};
};

using CatalogueVersionPtr = boost::shared_ptr<const CCatalogueVersion>;
