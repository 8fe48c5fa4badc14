#include "tests/install/modules/install_record.h"

#include "kit/text_conversion.h"

#include <cstdio>
#include <cstdlib>

namespace install_test {

kit::WString OwnModulePath()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnModulePath), &self))
        return {};
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    return kit::WString(path, length < MAX_PATH ? length : 0);
}

void AppendRecord(const std::string &line)
{
    const char *file = std::getenv(RecordVariable);
    if (!file || !*file) return;
    // Binary, so the test reads the same bytes on every platform.
    if (FILE *record = std::fopen(file, "ab")) {
        std::fputs((line + "\n").c_str(), record);
        std::fclose(record);
    }
}

} // namespace install_test
