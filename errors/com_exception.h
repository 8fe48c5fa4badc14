// CComException: the module's exception carrying an HRESULT, with the texts of the failure
// filled lazily (the module's own handlers read only the code, so they never pay for the
// system message table). It is also a CAtlException, so the kit's boundary, which knows only
// the kit's exception, returns its code.
#pragma once

#include "kit/atl_exception.h"
#include "kit/com_ptr.h"

#include <exception>
#include <string>

class CComException : public std::exception, public CAtlException {
public:
    // Takes its own reference on a non-null error object.
    explicit CComException(HRESULT code, IErrorInfo *errorInfo = nullptr) noexcept;

    // The narrow message. std::exception::what may not throw, so a failed conversion gives
    // the unknown-error text in ASCII and leaves the texts unfilled for a later call;
    // FillTexts reports that failure to callers who want it.
    const char *what() const noexcept override;

    // Raises CAtlException when the narrow conversion fails; a later call tries again.
    void FillTexts() const;

    HRESULT Code() const noexcept { return code(); }
    IErrorInfo *ErrorInfo() const noexcept { return m_errorInfo.Get(); }
    bool TextsFilled() const noexcept { return m_textsFilled; }

    // These fill the texts first.
    const kit::WString &Message() const;
    const kit::WString &Description() const;
    DWORD HelpContext() const;
    const kit::WString &HelpFile() const;
    const kit::WString &Source() const;
    GUID ErrorGuid() const;

private:
    kit::ComPtr<IErrorInfo> m_errorInfo;
    mutable kit::WString m_message;
    mutable std::string m_narrowMessage;
    mutable kit::WString m_description;
    mutable DWORD m_helpContext = 0;
    mutable kit::WString m_helpFile;
    mutable kit::WString m_source;
    mutable GUID m_errorGuid{};
    mutable bool m_textsFilled = false;
};

// Raises CComException(hr) for a failure; success codes, S_FALSE included, return quietly.
void ThrowIfFailed(HRESULT hr);
