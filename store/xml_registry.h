// CXmlRegistry: a handle on one key of the registry file, in the manner of the Windows
// registry. A value type: copies share one private document (CXmlDocument, xml_document.h),
// which lives until its last handle is released and is then written if it was changed with
// write access. Handles that share a document are used by one thread at a time.
//
// Results: S_OK, S_FALSE for "not found", E_UNEXPECTED and E_HANDLE for unusable handles.
// Only exhausted memory travels as an exception (std::bad_alloc).
#pragma once

#include "kit/platform.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

class TiXmlElement;

class CXmlRegistry {
public:
    class CXmlDocument;
    using DocumentPtr = boost::shared_ptr<CXmlDocument>;

    CXmlRegistry() noexcept;
    // A handle on element (or, while element is null, on the sub key name of parent).
    CXmlRegistry(DocumentPtr document, TiXmlElement *element, TiXmlElement *parent, std::string name);

    // Binds the handle to its key element, creating the key when it is missing.
    HRESULT EnsureKey();
    // Names are UTF-16 and matched exactly; a null name is the empty one. out may be *this.
    HRESULT OpenKey(const WCHAR *name, CXmlRegistry &out);
    HRESULT CreateKey(const WCHAR *name, CXmlRegistry &out);
    HRESULT DeleteSubKey(const WCHAR *name);
    HRESULT QueryValue(const WCHAR *name, kit::WString &text) const;
    HRESULT SetValue(const WCHAR *name, const WCHAR *text);
    HRESULT DeleteValue(const WCHAR *name);
    HRESULT EnumValueNames(std::vector<kit::WString> &names) const;
    HRESULT EnumKeyNames(std::vector<kit::WString> &names) const;
    HRESULT IsValid() const;

    // Writes a modified writable document now and returns what the write gave: S_OK, or the
    // failure of the lock, the open, write, flush or replace (HRESULT_FROM_WIN32 of the
    // system error). Either way these changes are not written again when the last handle
    // goes; later changes are. E_HANDLE for a handle without a document.
    HRESULT Save();

    const DocumentPtr &GetDocument() const noexcept { return m_document; }
    TiXmlElement *Element() const noexcept { return m_element; }

private:
    void MarkModified();

    DocumentPtr m_document;
    TiXmlElement *m_element = nullptr;
    TiXmlElement *m_parent = nullptr;
    std::string m_name; // UTF-8
};
