// Bytes of a file given to "zrpb import" -> the tool's JSON reader. It never crashes, reads out
// of bounds or recurses without bound; a refusal names a place inside the text; text that is
// not UTF-8 is never accepted.
#include "tools/zrpb/json_reader.h"

#include "kit/text_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    zrpb::JsonValue value;
    zrpb::JsonError error;
    const bool accepted = zrpb::ParseJson(text, value, error);
    if (accepted && kit::FirstInvalidUtf8(text) != text.size()) std::abort();
    if (!accepted) {
        const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        if (error.line < 1 || error.line > lines || error.column < 1 || error.message.empty()) std::abort();
    }
    return 0;
}
