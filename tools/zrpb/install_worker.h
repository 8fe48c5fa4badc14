// The conversation between "zrpb install" and its worker processes ("zrpb install-worker LIST
// PROGRESS"), through files in a folder of the parent's:
// - LIST, written by the parent before any worker starts: one module a line, "FLAGS<TAB>PATH"
//   (UTF-8), FLAGS those of IZRPBModuleInstallation::InstallModule.
// - PROGRESS, one a worker, appended to by the worker as it goes, one event a line, and read by
//   the parent while the worker runs:
//     "S i"                   module i (0-based, of LIST) is about to be loaded
//     "D i OUTCOME CODE LENGTH"  it returned (ZRPBModuleOutcome and its code, decimal); the
//                             LENGTH bytes after the line are what it changed
//                             (IZRPBModuleHandOver::RunModule), which the worker wrote nowhere
//     "F"                     the worker found no module left for it
// - with several workers, CLAIMS, a folder in which a worker makes the file "i" (made only if
//   it is not there) before it runs module i: the first to make it runs it, the others go on
//   to the next. The modules go out in the order of the list, each to the first worker free.
// Each event reaches the file with one write before the worker goes on, so a worker that dies
// leaves every event before its end behind it. The parent tells by these events alone which
// module a dead worker was running and what each module did; it alone writes the catalogue.
#pragma once

#include "kit/platform.h"
#include "kit/handles.h"

#include <string>
#include <vector>

namespace zrpb {

struct WorkerModule {
    LONG flags = 0;
    kit::WString path;
};

void WriteWorkerList(const kit::WString &file, const std::vector<WorkerModule> &modules);
std::vector<WorkerModule> ReadWorkerList(const kit::WString &file);

struct WorkerEvent {
    enum class Kind { Started, Done, Finished };
    Kind kind = Kind::Started;
    size_t index = 0;
    LONG outcome = 0;
    LONG code = 0;
    std::string changes; // for Done
};

std::string EventLine(const WorkerEvent &event);

// The worker's side: one line a write.
class ProgressWriter {
public:
    explicit ProgressWriter(const kit::WString &file);
    void Write(const WorkerEvent &event);

private:
    kit::ScopedHandle<kit::FileHandleTraits> m_file;
};

// The parent's side: the events that arrived since the last call, whole lines only.
class ProgressReader {
public:
    explicit ProgressReader(const kit::WString &file) : m_path(file) {}
    std::vector<WorkerEvent> ReadNew();

private:
    kit::WString m_path;
    kit::ScopedHandle<kit::FileHandleTraits> m_file;
    std::string m_partial;
};

// Whether this worker is the first to claim module index in claims (the folder).
bool ClaimModule(const kit::WString &claims, size_t index);
// Gives a claim back, for a module to be run again by the next worker that comes to it.
void ReleaseClaim(const kit::WString &claims, size_t index);

} // namespace zrpb
