#include "store/module_record_file.h"

#include "kit/com_boundary.h"
#include "kit/path_suffix.h"
#include "store/catalogue_file.h"
#include "store/file_failure.h"
#include "store/writer_lock.h"

namespace {

struct ReadRecords {
    HRESULT status = S_OK;
    bool damaged = false;
    // A file of the records' own is there: the next one keeps its rights.
    bool own = false;
    CatalogueBytes bytes;
};

// The records file as this system keeps it: a file of its own. A link in its place is no
// records of ours, and is replaced by a file with the next change, never followed; a folder,
// a FIFO or a device there is a failure that names the file, found without waiting for it.
ReadRecords Read(const kit::WString &cataloguePath, ModuleRecords &records)
{
    ReadRecords read;
    records.modules.clear();
    const kit::WString path = ModuleRecordsPathOf(cataloguePath);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return read;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        read.status = FileFailure(HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE), "cannot read the folder", path);
        return read;
    }
    read.bytes = ReadCatalogueFile(path);
    if (FAILED(read.bytes.status)) {
        read.status = FileFailure(read.bytes.status, "cannot read", path);
        return read;
    }
    read.own = read.bytes.status == S_OK;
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
    const kit::WString recordsPath = ModuleRecordsPathOf(cataloguePath);
    const CCatalogueWriterLock lock(cataloguePath);
    ZRPB_RETURN_IF_FAILED(lock.Status());
    ModuleRecords records;
    const ReadRecords read = Read(cataloguePath, records);
    // A file that is there but unreadable may hold records nobody else has.
    ZRPB_RETURN_IF_FAILED(read.status);
    if (read.damaged) {
        const kit::WString aside = DamagedModuleRecordsPath(cataloguePath);
        RemoveStaleTemporaries(aside);
        // With the rights of the file it copies, never the writer's defaults, which may be wider.
        const HRESULT kept = ReplaceFileBesideCatalogue(aside, *read.bytes.bytes, recordsPath);
        if (FAILED(kept)) return FileFailure(kept, "cannot replace", aside);
    }
    change(records);
    const std::string printed = PrintModuleRecords(records);
    ZRPB_RETURN_IF_FAILED(lock.StillHeld());
    // A new file, or one in a link's place, gets the catalogue's rights, as the lock file does.
    const HRESULT written = ReplaceFileBesideCatalogue(recordsPath, printed, read.own ? recordsPath : cataloguePath);
    return FAILED(written) ? FileFailure(written, "cannot replace", recordsPath) : S_OK;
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
