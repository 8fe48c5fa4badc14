#include "tools/zrpb/hresult_text.h"

#include "error_texts/error_message.h"
#include "kit/text_conversion.h"

#include <cstdio>

namespace zrpb {

std::string HresultText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    std::string text;
    try {
        text = kit::ToUtf8(ReportMessageText(hr));
    } catch (...) {
        // The code alone still tells the user what failed.
    }
    return text.empty() ? std::string(code) : std::string(code) + " " + text;
}

} // namespace zrpb
