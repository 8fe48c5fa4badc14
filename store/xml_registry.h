// CXmlRegistry: a handle on one key of the registry file, in the manner of the Windows
// registry. A value type: copies share one opening of the catalogue (CXmlDocument,
// xml_document.h), which lives until its last handle is released and is then written if it
// was changed with write access. Handles that share a document are used by one thread at a
// time.
//
// Results: S_OK, S_FALSE for "not found", E_UNEXPECTED and E_HANDLE for unusable handles.
// Only exhausted memory travels as an exception (std::bad_alloc).
#pragma once

#include "store/xml_document.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

struct CXmlSubKey;
struct CXmlNamedValue;

class CXmlRegistry {
public:
    using CXmlDocument = ::CXmlDocument;
    using DocumentPtr = boost::shared_ptr<CXmlDocument>;

    CXmlRegistry() noexcept;
    // A handle on element (or, while element is null, on the sub key name of parent).
    CXmlRegistry(DocumentPtr document, TiXmlElement *element, TiXmlElement *parent, std::string name);
    // A handle on an element of a tree that no document holds (a version the store changes in
    // place, a tree being completed): changes through it mark nothing and are never written.
    static CXmlRegistry OnTree(TiXmlElement *element) noexcept;
    // The same on the tree of a version that changes in place while nobody reads it: lookups
    // use the version's indexes of long key lists, and changes keep them true.
    static CXmlRegistry OnTree(TiXmlElement *element, CSharedForms *forms) noexcept;
    // The type of those indexes, the one form such a change keeps.
    static std::type_index KeyIndexForm() noexcept;

    // Binds the handle to its key element, creating the key when it is missing.
    HRESULT EnsureKey();
    // Names are UTF-16 and matched exactly; a null name is the empty one. out may be *this.
    HRESULT OpenKey(const WCHAR *name, CXmlRegistry &out);
    HRESULT CreateKey(const WCHAR *name, CXmlRegistry &out);
    HRESULT DeleteSubKey(const WCHAR *name);
    // The same for names given as the file holds them, in UTF-8 (a GUID's text, say), which
    // need no conversion.
    HRESULT OpenKey(std::string_view name, CXmlRegistry &out);
    HRESULT DeleteSubKey(std::string_view name);
    // Replaces the first sub key named name by a copy of key, in its place among its siblings,
    // or appends the copy when there is none. E_HANDLE for an unbound handle.
    HRESULT PutSubKey(std::string_view name, const TiXmlElement &key);
    HRESULT QueryValue(const WCHAR *name, kit::WString &text) const;
    HRESULT SetValue(const WCHAR *name, const WCHAR *text);
    HRESULT DeleteValue(const WCHAR *name);
    // SetValue for each (name, text) in order, in time linear in their number and in the values
    // the key holds (SetValue looks through all of them for each name). Same result.
    HRESULT SetValues(const std::vector<std::pair<const WCHAR *, const WCHAR *>> &values);
    HRESULT EnumValueNames(std::vector<kit::WString> &names) const;
    HRESULT EnumKeyNames(std::vector<kit::WString> &names) const;
    HRESULT IsValid() const;

    // Reading without changing anything, as a reader of a shared version must.
    // Binds out to the sub key name as OpenKey finds it (S_OK), or leaves out unbound with
    // S_FALSE when there is none; creates nothing. out may be *this.
    HRESULT FindKey(const WCHAR *name, CXmlRegistry &out) const;
    HRESULT FindKey(std::string_view name, CXmlRegistry &out) const;
    // The sub keys in document order with their names, in one pass: each bound as OpenKey
    // would bind it, so a duplicated name is listed each time with the first key of that name.
    std::vector<CXmlSubKey> SubKeys() const;
    // The values in document order with their texts, in one pass: each with the text
    // QueryValue gives, so a duplicated name is listed each time with its first value's text.
    std::vector<CXmlNamedValue> Values() const;

    // Writes a modified writable document now and returns what the write gave: S_OK, or the
    // failure of the lock, the open, write, flush or replace (HRESULT_FROM_WIN32 of the
    // system error). Either way these changes are not written again when the last handle
    // goes; later changes are. E_HANDLE for a handle without a document.
    HRESULT Save();
    // For an operation that failed half-way: the changes made so far through any handle on
    // this document are not written, neither by Save nor when the last handle goes.
    void DiscardChanges() noexcept;

    const DocumentPtr &GetDocument() const noexcept { return m_document; }
    TiXmlElement *Element() const;
    // The forms shared by the readers of the version this handle's document still shares
    // (xml_document.h); null for a document with a tree of its own, or without a document.
    CSharedForms *SharedForms() const noexcept;
    // How the document's file was read (catalogue_file.h): S_OK, S_FALSE for no file, or the
    // failure of a file that is there but could not be read. E_HANDLE without a document.
    HRESULT LoadStatus() const noexcept;

private:
    void MarkModified();
    // Follows the elements into the document's private tree once it has copied its version's.
    void Follow() const;
    // Before a change: the document gets a tree of its own, and the handle follows.
    void PrepareChange();

    DocumentPtr m_document;
    // Elements of the tree of m_generation; handles sharing a document are used by one thread
    // at a time, so following them needs no lock.
    mutable TiXmlElement *m_element = nullptr;
    mutable TiXmlElement *m_parent = nullptr;
    mutable unsigned m_generation = 0;
    std::string m_name; // UTF-8
    CSharedForms *m_changedForms = nullptr; // OnTree's, for a version changed in place
};

struct CXmlSubKey {
    kit::WString name;
    CXmlRegistry key; // bound, on the same document as the parent
};

struct CXmlNamedValue {
    kit::WString name;
    kit::WString text;
};
