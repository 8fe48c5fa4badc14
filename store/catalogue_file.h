// Reading and replacing the catalogue file. A replace never leaves a moment without a
// complete file: the new bytes go to a temporary file in the same folder, are flushed to the
// disk, and take the old file's place in one rename.
#pragma once

#include "kit/platform.h"

#include <boost/shared_ptr.hpp>
#include <string>

struct CatalogueBytes {
    // S_OK: read; S_FALSE: there is no such file; a failure: a file may be there but could
    // not be read, so nothing may replace it.
    HRESULT status = S_FALSE;
    boost::shared_ptr<const std::string> bytes; // set only for S_OK
};

// Whether two reads found the same: the same status and, for S_OK, the same bytes.
bool SameContent(const CatalogueBytes &a, const CatalogueBytes &b) noexcept;

// A FIFO, a device or a folder in path's place is a failure (ERROR_BAD_FILE_TYPE, or the
// open's ERROR_ACCESS_DENIED for a folder), found without waiting.
CatalogueBytes ReadCatalogueFile(const kit::WString &path);
// The same, for a caller that holds bytes the file may still hold: when it does, the result
// shares known instead of a new copy.
CatalogueBytes ReadCatalogueFile(const kit::WString &path, const boost::shared_ptr<const std::string> &known);

// Writes bytes to a new temporary file beside path and renames it over path. On failure
// the HRESULT of the failed step (HRESULT_FROM_WIN32 of the system error); path is then
// untouched and the temporary file removed. The new file keeps the old one's attributes and
// security descriptor (on posix: mode, owner and group) as far as this writer may set them.
// A path that is a symbolic link is followed: the link's target is replaced and the link
// stays; a link that leads nowhere fails (the error of opening it) and is left as it is.
// Called only under the catalogue's writer lock:
// it first deletes the temporary files of path that stopped writers left behind.
HRESULT ReplaceCatalogueFile(const kit::WString &path, const std::string &bytes);

// The same for a file of this system's own beside the catalogue (module records, the ".bad"
// copies): a link in path's place is replaced by a file, never followed, so that nothing is
// written into a file elsewhere that the link names. The new file gets the rights of
// rightsFrom (followed when it is a link), or the process's defaults when there is none.
HRESULT ReplaceFileBesideCatalogue(const kit::WString &path, const std::string &bytes, const kit::WString &rightsFrom);

// Deletes the temporary files that earlier writers of path left behind when they were stopped
// between creating one and renaming it. Only the holder of the writer lock creates them, so
// under that lock none of them is still being written. What cannot be deleted stays.
void RemoveStaleTemporaries(const kit::WString &path);

// Test seam: every later replace fails at step with the system error (0 switches it off),
// as a full disk or a file held open elsewhere would make it. Process-wide.
enum class CatalogueWriteStep { Create, Write, Flush, Close, Replace };
void InjectCatalogueWriteFaultForTesting(CatalogueWriteStep step, DWORD error);

// Test seam: how many replaces this process has completed so far.
unsigned long CatalogueReplacementsForTesting() noexcept;

// Test seam: called after the temporary file is complete and before it is renamed, where a
// writer that is killed leaves it behind. Null switches it off. Process-wide.
void SetBeforeCatalogueRenameForTesting(void (*hook)());
