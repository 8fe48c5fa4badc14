// The registry text of a GUID: braces and upper-case hexadecimal digits, 38 units, as
// StringFromGUID2 writes it. Made once per GUID and read in both forms the module needs: UTF-16
// for the interfaces and the ASCII bytes the catalogue holds key names in.
#pragma once

#include "kit/atl_exception.h"

#include <string_view>

namespace kit {

// Room for the text and its terminator, for every buffer handed to StringFromGUID2.
constexpr int GuidTextBuffer = 40;

class FormattedGuid {
public:
    // Raises CAtlException(E_FAIL) when the platform cannot format the GUID.
    explicit FormattedGuid(REFGUID guid)
    {
        const int written = StringFromGUID2(guid, m_wide, GuidTextBuffer);
        if (written <= 1) AtlThrow(E_FAIL);
        m_length = static_cast<size_t>(written - 1);
        for (size_t i = 0; i <= m_length; ++i) m_ascii[i] = static_cast<char>(m_wide[i]);
    }

    const WCHAR *Wide() const noexcept { return m_wide; }
    std::string_view Ascii() const noexcept { return {m_ascii, m_length}; }

private:
    WCHAR m_wide[GuidTextBuffer];
    char m_ascii[GuidTextBuffer];
    size_t m_length = 0;
};

} // namespace kit
