// The conversation between "zrpb install" and its worker process ("zrpb install-worker LIST
// PROGRESS"), through two files in a folder of the parent's:
// - LIST, written by the parent before the worker starts: one module a line, "FLAGS<TAB>PATH"
//   (UTF-8), FLAGS those of IZRPBModuleInstallation::InstallModule.
// - PROGRESS, appended to by the worker as it goes, one event a line, and read by the parent
//   while the worker runs:
//     "S i"            module i (0-based, of LIST) is about to be loaded
//     "D i OUTCOME CODE"  it returned (ZRPBModuleOutcome and its code, decimal)
//     "W i"            everything of modules 0..i, records included, is in the files
//     "E HRESULT"      the installation's last write failed
// Each line reaches the file with one write before the worker goes on, so a worker that dies
// leaves every event before its end behind it. The parent tells by these events alone which
// module a dead worker was running and which modules' changes it had written.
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
    enum class Kind { Started, Done, Written, Failed };
    Kind kind = Kind::Started;
    size_t index = 0;
    LONG outcome = 0;
    LONG code = 0; // for Failed: the HRESULT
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

} // namespace zrpb
