#include "registration/xml_characters.h"

#include "kit/error_info.h"

#include <cstdio>

namespace {

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

NonXmlCharacter FindNonXmlCharacter(const OLECHAR *text) noexcept
{
    if (!text) return {};
    for (size_t i = 0; text[i]; ++i) {
        const uint32_t unit = static_cast<uint32_t>(text[i]) & 0xFFFF;
        const uint32_t next = static_cast<uint32_t>(text[i + 1]) & 0xFFFF;
        if (IsHighSurrogate(unit) && IsLowSurrogate(next)) {
            ++i;
            continue;
        }
        if (!IsXmlCharacter(unit)) return {i, unit};
    }
    return {};
}

HRESULT RefuseNonXmlText(const OLECHAR *text, const char *what) noexcept
{
    const NonXmlCharacter found = FindNonXmlCharacter(text);
    if (found.position == NonXmlCharacter::kNone) return S_OK;
    try {
        char detail[160];
        std::snprintf(detail, sizeof detail, "%s holds U+%04X at position %zu, a character XML 1.0 cannot hold", what,
                      static_cast<unsigned>(found.code), found.position);
        kit::WString wide;
        for (const char *p = detail; *p; ++p) wide.push_back(static_cast<WCHAR>(*p));
        kit::SetErrorDetail(E_INVALIDARG, std::move(wide));
    } catch (...) {
        // The code alone still says that the argument was refused.
    }
    return E_INVALIDARG;
}
