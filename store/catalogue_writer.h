// The writer of the catalogue's operations (catalogue_operation.h). Every commit and removal
// reaches the file through here: applied under the writer lock to the file as it is at that
// moment, so that what other processes wrote in between is kept, and written before the call
// returns; or, while a bulk installation runs (installation_view.h), collected by it and
// written with the installation's other changes.
#pragma once

#include "store/catalogue_operation.h"

// Carries out operation on the catalogue beside the module. A description or removal of a
// plugin key (two levels) is collected while an installation runs: a description is then
// applied at once to this process's view of the key, which the collection replaces the file's
// key with when it writes. A collected removal gives S_OK when this process sees the key and
// S_FALSE when it does not. Everything else is written now, with the operations other threads
// of this process commit at the same moment (commit_queue.h): the operation's own result, or
// the failure of the write.
HRESULT CommitOperation(const CCatalogueOperation &operation);

// Applies operations in order to the catalogue at path as the file holds it now, under the
// writer lock, and writes the result; the first failure stops it and nothing is written.
// collected: the operations are those an installation still holds, which every tree the store
// takes from the file has already (installation_view.h), so they are only written.
HRESULT WriteOperations(const kit::WString &path, const std::vector<CCatalogueOperation> &operations, bool collected);
