// What differs between the platforms for the tool as a process: its arguments and standard
// streams, file descriptors for tapping standard output, and child processes with a time
// limit. process_win32.cpp and process_posix.cpp implement it; nothing else in the tool
// knows which platform it runs on.
#pragma once

#include "kit/platform.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zrpb {

// The arguments after the program's name, as UTF-8.
std::vector<std::string> ProgramArguments(int argc, char **argv);

// Makes standard output and standard error pass the tool's UTF-8 bytes through unchanged:
// no line-end translation, and a console that shows UTF-8.
void PrepareStandardStreams();

// Makes a write beyond the process's file-size limit fail and be reported, instead of ending
// the tool silently by the limit's signal where the platform has one. Only the tool does
// this: the module leaves its host's signal dispositions alone.
void ReportFileSizeLimit();

bool IsTerminal(std::FILE *stream);
// The width of the terminal that standard output shows in, in characters; 0 when unknown.
unsigned TerminalColumns();
// How many modules a worker process loads and frees before a fresh one takes over: well below
// what the platform's loader allows one process (under Wine about 1,085 modules run out of
// thread-local storage indexes), and otherwise high, since each new worker reads the whole
// catalogue again.
size_t ModulesPerWorker();

// Whether a process with this id runs (a process that cannot be asked counts as running).
bool ProcessRuns(unsigned long id);

// Whether a child's crash code is a signal that stops a process from outside (a kill), which
// the child's own code does not raise; never on a platform that cannot tell.
bool IsStopSignal(unsigned long code);

// Whether an access denied on the catalogue or the registration usually means that an
// administrator is needed: on Windows, where a per-machine installation lies in Program Files.
// Elsewhere the rights of the folder decide, and the hint would mislead.
bool AdministratorHintsApply();

// Around a call into the module whose trace is to be read: the C run-time's wide output is
// turned into UTF-8 (line ends may come as CR LF), and back to the tool's bytes afterwards.
void BeginWideOutput();
void EndWideOutput();

// File descriptors of the C run-time, which the module's trace writes through.
struct PipeEnds {
    int read = -1;
    int write = -1;
};
bool OpenPipe(PipeEnds &ends);
int DuplicateDescriptor(int fd);
bool ReplaceDescriptor(int source, int target);
// Bytes read, 0 at the end, negative on failure.
long ReadDescriptor(int fd, char *buffer, unsigned size);
void WriteDescriptor(int fd, const char *data, size_t size);
void CloseDescriptor(int fd);

struct ChildOutcome {
    enum class Ending {
        Exited,     // code is the exit status
        Crashed,    // code is the signal or the exception code; detail names it
        TimedOut,   // stopped at the time limit
        NotStarted, // detail says why
    };
    Ending ending = Ending::NotStarted;
    unsigned long code = 0;
    std::string detail;
};

// Where a child's standard output and error go: empty paths inherit the tool's streams.
struct ChildStreams {
    kit::WString output;
    kit::WString error;
};

// Runs program with arguments (UTF-8, without the program's name) and waits at most
// timeoutSeconds for it; a child still running then is stopped, together with the
// processes it started where the platform allows.
ChildOutcome RunChild(const kit::WString &program, const std::vector<std::string> &arguments,
                      double timeoutSeconds, const ChildStreams &streams = {});

// A child that runs while the caller watches it: started by the constructor, waited for in
// slices, stopped at will. A child still running when the object goes is stopped, together
// with what it started; however the tool itself ends, the child does not outlive it.
class WatchedChild {
public:
    WatchedChild(const kit::WString &program, const std::vector<std::string> &arguments,
                 const ChildStreams &streams = {});
    WatchedChild(const WatchedChild &) = delete;
    WatchedChild &operator=(const WatchedChild &) = delete;
    ~WatchedChild();

    // Waits at most milliseconds; true once the child has ended (or never started), when
    // Outcome() tells how.
    bool Wait(unsigned milliseconds);
    // Stops the child and what it started and waits for it; its outcome is then TimedOut.
    void Stop();
    const ChildOutcome &Outcome() const noexcept { return m_outcome; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    bool m_ended = false;
    ChildOutcome m_outcome;
};

// For a child that runs foreign code: a fault ends the process with its code instead of
// calling a debugger or showing a dialog.
void EndProcessOnFaults();

} // namespace zrpb
