// Bytes in the place of a lock file's queue (header and slots) -> two writers that take the
// lock one after the other. Whatever the file held, each gets the lock within its limit: a
// damaged queue is rebuilt, never walked without a bound.
#include "store/writer_lock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const kit::WString &CataloguePath()
{
    static const kit::WString path = [] {
        char folder[] = "/tmp/zrpb-fuzz-queue-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        const std::string catalogue = std::string(folder) + "/ZRPluginBase.cfg";
        return kit::WString(catalogue.begin(), catalogue.end());
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool limited = (CCatalogueWriterLock::SetWaitLimitForTesting(2000), true);
    (void)limited;
    // The queue lies in the first few KiB; what comes after them is never read.
    if (size > 8192) return 0;
    const kit::WString &path = CataloguePath();
    const kit::WString lockPath = CCatalogueWriterLock::LockFilePath(path);
    const std::string narrow(lockPath.begin(), lockPath.end());
    std::FILE *file = std::fopen(narrow.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    for (int writer = 0; writer < 2; ++writer) {
        const CCatalogueWriterLock lock(path);
        if (lock.Status() != S_OK) std::abort();
    }
    return 0;
}
