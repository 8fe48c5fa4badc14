// Catalogue bytes -> the tool's validator, loading them as it does (TinyXML from a FILE
// stream). "zrpb check" is pointed at files of unknown origin: it must report, never crash.
#include "tools/zrpb/catalogue_check.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0; // fmemopen refuses an empty buffer
    std::unique_ptr<FILE, FileCloser> file(fmemopen(const_cast<uint8_t *>(data), size, "rb"));
    if (!file) return 0;
    TiXmlDocument document;
    document.LoadFile(file.get());
    for (const zrpb::Finding &finding : zrpb::CheckCatalogueDocument(document))
        if (finding.message.empty() || finding.row < 0 || finding.column < 0) __builtin_trap();
    return 0;
}
