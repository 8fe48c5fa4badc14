// A child process of the stress driver whose standard output comes back through a pipe, and
// that can be killed outright: SIGKILL on posix, TerminateProcess on win32. Standard error
// is the driver's.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace stress {

class ChildProcess {
public:
    // Starts program with arguments; Started() tells whether it did.
    ChildProcess(const std::string &program, const std::vector<std::string> &arguments);
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    // Kills a child that still runs and waits for it.
    ~ChildProcess();

    bool Started() const;
    // The next line of the child's output, without its line end; false at the end of it.
    bool ReadLine(std::string &line);
    void Kill();
    // Waits for the end: the exit status, or -1 when the child was killed or crashed.
    int Wait();

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::string m_pending;
};

} // namespace stress
