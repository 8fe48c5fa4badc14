// The module records beside a catalogue, as the tool reads them: a file that is missing or
// damaged holds none (the module keeps a damaged one aside when it next writes the records).
#pragma once

#include "kit/platform.h"
#include "store/module_records.h"

#include <string>

namespace zrpb {

struct ReadRecords {
    ModuleRecords records;
    bool damaged = false;
    // Something is there that cannot be read as a file (a folder, a file this user may not
    // read, one held open by another process): it may hold records nobody else has.
    bool unusable = false;
    kit::WString path;
};

// "PATH: the module records cannot be read (why)", for the commands that stop there.
std::string UnusableRecordsText(const ReadRecords &read);

ReadRecords ReadModuleRecordsOf(const kit::WString &cataloguePath);

} // namespace zrpb
