// CCommitQueue: the writers of one process, grouped. A thread that commits puts its operation in
// the queue of the catalogue and waits; one of the waiting threads at a time writes: it waits
// for the writer lock, then takes every operation queued by that moment (those that came while
// it waited among them), applies each to the file as it is then, and replaces the file once for
// all of them. Each caller still returns only when its own
// operation is in the file (flushed and renamed) or has failed, with a result of its own: an
// operation that cannot be applied fails alone and the others are written. Callers that come
// while a write is under way wait for the next one, which then carries all of them.
//
// Only operations on plugin keys are grouped, since each of them can be applied or refused as a
// whole (on a copy of its one key); the rest are written one by one, as a group of one.
#pragma once

#include "store/catalogue_operation.h"

// Carries out operation on the catalogue at path in the next group write; see above.
HRESULT CommitInGroup(const kit::WString &path, const CCatalogueOperation &operation);

// Test seam: called by the thread that writes a group, once it holds the writer lock and has
// taken the group's operations, before it applies them. Null switches it off. Process-wide.
void SetBeforeGroupWriteForTesting(void (*hook)(size_t operations));
// Test seam: how many operations wait in the queue of path for a group that has not begun.
size_t QueuedCommitsForTesting(const kit::WString &path);
