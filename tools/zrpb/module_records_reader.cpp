#include "tools/zrpb/module_records_reader.h"

#include "tools/zrpb/file_bytes.h"

namespace zrpb {

ReadRecords ReadModuleRecordsOf(const kit::WString &cataloguePath)
{
    ReadRecords read;
    const kit::WString path = ModuleRecordsPathOf(cataloguePath);
    const std::optional<std::string> bytes = ReadFileBytes(path);
    size_t line = 0;
    if (bytes) read.damaged = !ParseModuleRecords(*bytes, read.records, line);
    else if (FileIsThere(path)) read.unreadable = path;
    return read;
}

} // namespace zrpb
