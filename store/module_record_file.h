// Reading and changing the module records beside a catalogue (module_records.h). They are
// written as the catalogue is: under the catalogue's writer lock, to a temporary file that is
// flushed and renamed over the old one. Only the records are lost when this file is: the next
// installation runs every module again.
#pragma once

#include "store/module_records.h"

#include <functional>

// The records as the file holds them: S_OK, also for a missing file (no records) and a
// damaged one (no records; the next change keeps its bytes aside); a failure when the file is
// there but cannot be read.
HRESULT ReadModuleRecords(const kit::WString &cataloguePath, ModuleRecords &records);

// Under the writer lock: the records as the file holds them now, change applied, written
// whole. A damaged file is first copied aside as ".bad" (the records path with that suffix).
// change may run more than once, each time on the records as read afresh: when the lock went
// with its file before the write, the update starts again from what another writer wrote.
HRESULT UpdateModuleRecords(const kit::WString &cataloguePath, const std::function<void(ModuleRecords &)> &change);

kit::WString DamagedModuleRecordsPath(const kit::WString &cataloguePath);
