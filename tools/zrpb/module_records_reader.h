// The module records beside a catalogue, as the tool reads them: a file that is missing or
// damaged holds none (the module keeps a damaged one aside when it next writes the records).
#pragma once

#include "kit/platform.h"
#include "store/module_records.h"

namespace zrpb {

struct ReadRecords {
    ModuleRecords records;
    bool damaged = false;
    // Something is in the records' place that could not be read as a file (a folder, a FIFO,
    // a device, a file this user may not read): its path, else empty.
    kit::WString unreadable;
};

ReadRecords ReadModuleRecordsOf(const kit::WString &cataloguePath);

} // namespace zrpb
