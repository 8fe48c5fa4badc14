#include "store/module_record_file.h"

#include "kit/com_boundary.h"
#include "kit/path_suffix.h"
#include "store/catalogue_file.h"
#include "store/writer_lock.h"

namespace {

struct ReadRecords {
    HRESULT status = S_OK;
    bool damaged = false;
    CatalogueBytes bytes;
};

ReadRecords Read(const kit::WString &cataloguePath, ModuleRecords &records)
{
    ReadRecords read;
    records.modules.clear();
    read.bytes = ReadCatalogueFile(ModuleRecordsPathOf(cataloguePath));
    if (FAILED(read.bytes.status)) {
        read.status = read.bytes.status;
        return read;
    }
    if (read.bytes.status == S_FALSE) return read;
    size_t line = 0;
    read.damaged = !ParseModuleRecords(*read.bytes.bytes, records, line);
    if (read.damaged) records.modules.clear();
    return read;
}

} // namespace

kit::WString DamagedModuleRecordsPath(const kit::WString &cataloguePath)
{
    return kit::WithSuffix(ModuleRecordsPathOf(cataloguePath), ".bad");
}

HRESULT ReadModuleRecords(const kit::WString &cataloguePath, ModuleRecords &records)
{
    return kit::ComBoundary([&]() { return Read(cataloguePath, records).status; });
}

namespace {

// One attempt of UpdateModuleRecords: LockLost when the lock went with its file before the
// records could be written, so that another writer may have changed them meanwhile.
HRESULT TryUpdate(const kit::WString &cataloguePath, const std::function<void(ModuleRecords &)> &change)
{
    const CCatalogueWriterLock lock(cataloguePath);
    ZRPB_RETURN_IF_FAILED(lock.Status());
    ModuleRecords records;
    const ReadRecords read = Read(cataloguePath, records);
    // A file that is there but unreadable may hold records nobody else has.
    ZRPB_RETURN_IF_FAILED(read.status);
    if (read.damaged) {
        const kit::WString aside = DamagedModuleRecordsPath(cataloguePath);
        RemoveStaleTemporaries(aside);
        ZRPB_RETURN_IF_FAILED(ReplaceCatalogueFile(aside, *read.bytes.bytes));
    }
    change(records);
    const std::string printed = PrintModuleRecords(records);
    ZRPB_RETURN_IF_FAILED(lock.StillHeld());
    return ReplaceCatalogueFile(ModuleRecordsPathOf(cataloguePath), printed);
}

constexpr int kUpdateAttempts = 16;

} // namespace

HRESULT UpdateModuleRecords(const kit::WString &cataloguePath, const std::function<void(ModuleRecords &)> &change)
{
    return kit::ComBoundary([&]() -> HRESULT {
        for (int attempt = 1;; ++attempt) {
            const HRESULT hr = TryUpdate(cataloguePath, change);
            if (hr != CCatalogueWriterLock::LockLost() || attempt == kUpdateAttempts) return hr;
        }
    });
}
