// Bytes as UTF-16 -> CLSIDFromString. A text it accepts must print back (StringFromGUID2)
// to a text that parses to the same GUID; a text it refuses leaves GUID_NULL behind.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<OLECHAR> text(size / sizeof(OLECHAR) + 1, 0);
    std::memcpy(text.data(), data, size / sizeof(OLECHAR) * sizeof(OLECHAR));

    CLSID parsed;
    std::memset(&parsed, 0xA5, sizeof parsed);
    if (FAILED(CLSIDFromString(text.data(), &parsed))) {
        if (!IsEqualGUID(parsed, GUID_NULL)) std::abort();
        return 0;
    }
    OLECHAR printed[39];
    if (StringFromGUID2(parsed, printed, 39) != 39 || printed[38] != 0) std::abort();
    CLSID again;
    if (FAILED(CLSIDFromString(printed, &again)) || !IsEqualGUID(again, parsed)) std::abort();
    return 0;
}
