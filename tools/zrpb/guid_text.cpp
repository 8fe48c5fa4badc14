#include "tools/zrpb/guid_text.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/hresult_text.h"

#include "kit/guid_text.h"
#include "kit/text_conversion.h"

namespace zrpb {

HRESULT ParseGuid(const std::string &text, GUID &guid)
{
    guid = GUID_NULL;
    // CLSIDFromString reads up to the first NUL; an embedded one would pass text that was
    // never meant as a whole GUID.
    if (text.empty() || text.find('\0') != std::string::npos) return CO_E_CLASSSTRING;
    const kit::WString wide = kit::FromUtf8(text);
    return CLSIDFromString(wide.c_str(), &guid);
}

GUID GuidArgument(const std::string &text, const char *what)
{
    GUID guid;
    const HRESULT hr = ParseGuid(text, guid);
    if (FAILED(hr))
        ThrowUsage(std::string("the ") + what + " \"" + text + "\" is not a GUID (" + HresultText(hr) +
                   "); write it as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    return guid;
}

GUID AddressArgument(const std::string &text, const char *what)
{
    const GUID guid = GuidArgument(text, what);
    if (IsEqualGUID(guid, GUID_NULL)) ThrowUsage(std::string("the null GUID is not a ") + what);
    return guid;
}

std::string GuidText(REFGUID guid)
{
    OLECHAR buffer[kit::GuidTextBuffer];
    const int length = StringFromGUID2(guid, buffer, kit::GuidTextBuffer);
    if (length <= 1) return {};
    return kit::ToUtf8(kit::WString(buffer, static_cast<size_t>(length - 1)));
}

bool IsRegistryForm(const std::string &text)
{
    GUID guid;
    return SUCCEEDED(ParseGuid(text, guid)) && GuidText(guid) == text;
}

} // namespace zrpb
