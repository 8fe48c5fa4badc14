// CCatalogueOperation: one change of the catalogue, as a commit or a removal asks for it, which
// the writer applies to the file as it is when it is written (catalogue_writer.h). Each is
// aimed at one key, named by its path below the root in the file's own UTF-8 names (GUID texts,
// outermost first), and applying one twice leaves what applying it once leaves, so that an
// installation can apply what it collected to every tree it reads again.
#pragma once

#include "store/xml_registry.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

using KeyPath = std::vector<std::string>;

class CCatalogueOperation {
public:
    // Writes into the key at path, which is made when missing. describe merges what it holds
    // into the key as it finds it there, so that values another writer stored in the meantime
    // and describe does not name are kept.
    using Describer = std::function<HRESULT(CXmlRegistry &key)>;
    static CCatalogueOperation Describe(KeyPath path, Describer describe);
    // The key at path (two levels) becomes a copy of key: in its place when it is there, else
    // last among its siblings.
    static CCatalogueOperation Replace(KeyPath path, boost::shared_ptr<const TiXmlElement> key);
    // The key at path (one or two levels) goes; its parent is made when missing, as opening it
    // for the removal makes it.
    static CCatalogueOperation Remove(KeyPath path);

    const KeyPath &Path() const noexcept { return m_path; }
    bool IsDescription() const noexcept { return m_kind == Kind::Describe; }
    bool IsRemoval() const noexcept { return m_kind == Kind::Remove; }
    const Describer &Describing() const noexcept { return m_describe; }
    // A replacement's key (null for the other kinds).
    const TiXmlElement *ReplacingKey() const noexcept { return m_key.get(); }

    // Applies the operation below root. A removal gives S_OK when it removed the key and
    // S_FALSE when there was none; a description gives what describe gave.
    HRESULT Apply(CXmlRegistry &root) const;
    // Walks from root to the parent of the key at Path(), making what is missing; the key
    // itself is not made.
    static HRESULT OpenParent(CXmlRegistry &root, const KeyPath &path, CXmlRegistry &parent);
    // A writable handle on a copy of the plugin key at path (two levels) below from, in a small
    // document of its own that is never written; when from has no such key, a handle that makes
    // it in that document. For a description made apart from the tree it goes to.
    static CXmlRegistry CopyOfPluginKey(const CXmlRegistry &from, const KeyPath &path);

private:
    enum class Kind { Describe, Replace, Remove };
    CCatalogueOperation(Kind kind, KeyPath path) : m_kind(kind), m_path(std::move(path)) {}

    Kind m_kind;
    KeyPath m_path;
    Describer m_describe;
    boost::shared_ptr<const TiXmlElement> m_key;
};
