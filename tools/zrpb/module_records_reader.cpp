#include "tools/zrpb/module_records_reader.h"

#include "tools/zrpb/file_bytes.h"

namespace zrpb {

ReadRecords ReadModuleRecordsOf(const kit::WString &cataloguePath)
{
    ReadRecords read;
    const std::optional<std::string> bytes = ReadFileBytes(ModuleRecordsPathOf(cataloguePath));
    size_t line = 0;
    if (bytes) read.damaged = !ParseModuleRecords(*bytes, read.records, line);
    return read;
}

} // namespace zrpb
