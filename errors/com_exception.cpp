#include "errors/com_exception.h"

#include "errors/error_message.h"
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

CComException::CComException(HRESULT code, IErrorInfo *errorInfo) noexcept : m_code(code), m_errorInfo(errorInfo)
{
    if (m_errorInfo) m_errorInfo->AddRef();
}

CComException::CComException(const CComException &other)
    : std::exception(other),
      m_code(other.m_code),
      m_errorInfo(other.m_errorInfo),
      m_message(other.m_message),
      m_narrowMessage(other.m_narrowMessage),
      m_description(other.m_description),
      m_helpContext(other.m_helpContext),
      m_helpFile(other.m_helpFile),
      m_source(other.m_source),
      m_errorGuid(other.m_errorGuid),
      m_textsFilled(other.m_textsFilled)
{
    if (m_errorInfo) m_errorInfo->AddRef();
}

CComException &CComException::operator=(const CComException &other)
{
    CComException copy(other);
    Swap(copy);
    return *this;
}

CComException::~CComException()
{
    if (m_errorInfo) m_errorInfo->Release();
}

void CComException::Swap(CComException &other) noexcept
{
    std::swap(m_code, other.m_code);
    std::swap(m_errorInfo, other.m_errorInfo);
    m_message.swap(other.m_message);
    m_narrowMessage.swap(other.m_narrowMessage);
    m_description.swap(other.m_description);
    std::swap(m_helpContext, other.m_helpContext);
    m_helpFile.swap(other.m_helpFile);
    m_source.swap(other.m_source);
    std::swap(m_errorGuid, other.m_errorGuid);
    std::swap(m_textsFilled, other.m_textsFilled);
}

void CComException::FillTexts() const
{
    if (m_textsFilled) return;
    kit::WString message = FormatErrorMessage(m_code);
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
            m_narrowMessage = AsciiText(UnknownErrorMessage(m_code));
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
