#include "errors/com_exception.h"

#include "error_texts/error_message.h"
#include "errors/narrow_message.h"
#include "kit/bstr.h"

#include <utility>

namespace {

// A text of the error object counts only when the call succeeded and handed out a string.
template <class Getter>
void TakeText(Getter getter, kit::WString &field)
{
    kit::BString text;
    if (SUCCEEDED(getter(&text)) && !text.IsNull()) field = text.Text();
}

std::string AsciiText(const kit::WString &text)
{
    std::string narrow;
    for (WCHAR c : text) narrow.push_back(static_cast<char>(c));
    return narrow;
}

} // namespace

CComException::CComException(HRESULT code, IErrorInfo *errorInfo) noexcept
    : CAtlException(code), m_errorInfo(errorInfo)
{
}

void CComException::FillTexts() const
{
    if (m_textsFilled) return;
    kit::WString message = FormatErrorMessage(Code());
    std::string narrow = ToThreadAnsi(message);
    m_message = std::move(message);
    m_narrowMessage = std::move(narrow);
    if (m_errorInfo) {
        TakeText([this](BSTR *out) { return m_errorInfo->GetDescription(out); }, m_description);
        TakeText([this](BSTR *out) { return m_errorInfo->GetHelpFile(out); }, m_helpFile);
        TakeText([this](BSTR *out) { return m_errorInfo->GetSource(out); }, m_source);
        DWORD helpContext = 0;
        if (SUCCEEDED(m_errorInfo->GetHelpContext(&helpContext))) m_helpContext = helpContext;
        GUID guid{};
        if (SUCCEEDED(m_errorInfo->GetGUID(&guid))) m_errorGuid = guid;
    } else if (m_description.empty()) {
        m_description = m_message;
    }
    m_textsFilled = true;
}

const char *CComException::what() const noexcept
{
    try {
        FillTexts();
    } catch (...) {
        try {
            m_narrowMessage = AsciiText(UnknownErrorMessage(Code()));
        } catch (...) {
            return "CComException";
        }
    }
    return m_narrowMessage.c_str();
}

const kit::WString &CComException::Message() const
{
    FillTexts();
    return m_message;
}

const kit::WString &CComException::Description() const
{
    FillTexts();
    return m_description;
}

DWORD CComException::HelpContext() const
{
    FillTexts();
    return m_helpContext;
}

const kit::WString &CComException::HelpFile() const
{
    FillTexts();
    return m_helpFile;
}

const kit::WString &CComException::Source() const
{
    FillTexts();
    return m_source;
}

GUID CComException::ErrorGuid() const
{
    FillTexts();
    return m_errorGuid;
}

void ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr)) throw CComException(hr);
}
