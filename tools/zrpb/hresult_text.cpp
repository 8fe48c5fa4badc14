#include "tools/zrpb/hresult_text.h"

#include "kit/text_conversion.h"

#include <cstdio>

namespace zrpb {

namespace {

// The buffer that FormatMessageW allocates for FORMAT_MESSAGE_ALLOCATE_BUFFER.
class LocalText {
public:
    LocalText() = default;
    LocalText(const LocalText &) = delete;
    LocalText &operator=(const LocalText &) = delete;
    ~LocalText()
    {
        if (m_text) LocalFree(m_text);
    }
    LPWSTR *Out() { return &m_text; }
    LPCWSTR Get() const { return m_text; }

private:
    LPWSTR m_text = nullptr;
};

std::string SystemText(HRESULT hr)
{
    LocalText text;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(text.Out()), 0, nullptr);
    if (length == 0 || !text.Get()) return {};
    kit::WString wide(text.Get(), length);
    // System texts end with a line break (and sometimes blanks), which would split the report.
    while (!wide.empty() && (wide.back() == '\r' || wide.back() == '\n' || wide.back() == ' ')) wide.pop_back();
    try {
        return kit::ToUtf8(wide);
    } catch (...) {
        return {};
    }
}

} // namespace

std::string HresultText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    const std::string text = SystemText(hr);
    return text.empty() ? std::string(code) : std::string(code) + " " + text;
}

} // namespace zrpb
