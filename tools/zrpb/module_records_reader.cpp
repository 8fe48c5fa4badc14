#include "tools/zrpb/module_records_reader.h"

#include "tools/zrpb/file_bytes.h"

#include "kit/text_conversion.h"

namespace zrpb {

namespace {

bool IsMissing(DWORD error) noexcept { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

} // namespace

ReadRecords ReadModuleRecordsOf(const kit::WString &cataloguePath)
{
    ReadRecords read;
    read.path = ModuleRecordsPathOf(cataloguePath);
    const DWORD attributes = GetFileAttributesW(read.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        read.unusable = !IsMissing(GetLastError());
        return read;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        read.unusable = true;
        return read;
    }
    const std::optional<std::string> bytes = ReadFileBytes(read.path);
    size_t line = 0;
    if (bytes)
        read.damaged = !ParseModuleRecords(*bytes, read.records, line);
    else
        read.unusable = true;
    return read;
}

std::string UnusableRecordsText(const ReadRecords &read)
{
    const DWORD attributes = GetFileAttributesW(read.path.c_str());
    const std::string why = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                                ? "it is a folder"
                                : "it cannot be read";
    return kit::ToUtf8(read.path) + ": the module records file is unusable (" + why + ")";
}

} // namespace zrpb
