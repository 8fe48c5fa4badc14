#include "tools/zrpb/process.h"

#include "kit/text_conversion.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zrpb {

namespace {

std::string NarrowPath(const kit::WString &path) { return kit::ToUtf8(path); }

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const std::string &program, std::vector<char *> &argv, const std::string &output,
                            const std::string &error, int reportFd, pid_t parent)
{
    // Its own process group, so that stopping it stops what it started as well, and it dies
    // with the tool: a tool killed outright leaves no child installing on its own.
    setpgid(0, 0);
    // The program starts with the default disposition, not the tool's.
    signal(SIGXFSZ, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    auto redirect = [](const std::string &path, int target) {
        if (path.empty()) return true;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return false;
        const bool ok = dup2(fd, target) >= 0;
        close(fd);
        return ok;
    };
    if (redirect(output, STDOUT_FILENO) && redirect(error, STDERR_FILENO)) execv(program.c_str(), argv.data());
    const int failure = errno;
    (void)!write(reportFd, &failure, sizeof failure);
    _exit(127);
}

ChildOutcome Waited(int status)
{
    ChildOutcome outcome;
    if (WIFSIGNALED(status)) {
        outcome.ending = ChildOutcome::Ending::Crashed;
        outcome.code = static_cast<unsigned long>(WTERMSIG(status));
        outcome.detail = "signal " + std::to_string(outcome.code) + ", " + strsignal(WTERMSIG(status));
    } else {
        outcome.ending = ChildOutcome::Ending::Exited;
        outcome.code = static_cast<unsigned long>(WEXITSTATUS(status));
    }
    return outcome;
}

} // namespace

std::vector<std::string> ProgramArguments(int argc, char **argv)
{
    // The terminal hands over UTF-8 already.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrepareStandardStreams() {}

// Ignored, the signal leaves the write to fail with EFBIG, which the store reports.
void ReportFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

bool AdministratorHintsApply() { return false; }

bool IsTerminal(std::FILE *stream) { return isatty(fileno(stream)) != 0; }

unsigned TerminalColumns()
{
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool IsStopSignal(unsigned long code) { return code == SIGKILL || code == SIGTERM; }

// The loader has no limit of its own here that an installation meets.
size_t ModulesPerWorker() { return 4096; }

bool ProcessRuns(unsigned long id) { return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM; }

// The platform's wide output writes UTF-8 already.
void BeginWideOutput() {}
void EndWideOutput() {}

bool OpenPipe(PipeEnds &ends)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    ends = {fds[0], fds[1]};
    return true;
}

int DuplicateDescriptor(int fd) { return dup(fd); }

bool ReplaceDescriptor(int source, int target) { return dup2(source, target) >= 0; }

long ReadDescriptor(int fd, char *buffer, unsigned size)
{
    for (;;) {
        const ssize_t count = read(fd, buffer, size);
        if (count >= 0 || errno != EINTR) return static_cast<long>(count);
    }
}

void WriteDescriptor(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t count = write(fd, data, size);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        data += count;
        size -= static_cast<size_t>(count);
    }
}

void CloseDescriptor(int fd)
{
    if (fd >= 0) close(fd);
}

struct WatchedChild::State {
    pid_t pid = -1;
    int execError = 0;
};

WatchedChild::WatchedChild(const kit::WString &program, const std::vector<std::string> &arguments,
                           const ChildStreams &streams)
{
    m_ended = true;
    // Everything the child needs is made before fork: the child may only exec or report.
    const std::string programPath = NarrowPath(program);
    const std::string output = NarrowPath(streams.output);
    const std::string error = NarrowPath(streams.error);
    std::vector<std::string> texts;
    texts.push_back(programPath);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    // A close-on-exec pipe tells a failed exec from a child that ran.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        m_outcome = {ChildOutcome::Ending::NotStarted, 0, std::strerror(errno)};
        return;
    }
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const int failure = errno;
        close(report[0]);
        close(report[1]);
        m_outcome = {ChildOutcome::Ending::NotStarted, 0, std::strerror(failure)};
        return;
    }
    if (pid == 0) {
        close(report[0]);
        ExecChild(programPath, argv, output, error, report[1], parent);
    }
    close(report[1]);
    m_state = std::make_unique<State>();
    m_state->pid = pid;
    if (ReadDescriptor(report[0], reinterpret_cast<char *>(&m_state->execError), sizeof m_state->execError) !=
        static_cast<long>(sizeof m_state->execError))
        m_state->execError = 0;
    close(report[0]);
    m_ended = false;
}

WatchedChild::~WatchedChild()
{
    if (!m_ended) Stop();
}

bool WatchedChild::Wait(unsigned milliseconds)
{
    if (m_ended) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(m_state->pid, &status, WNOHANG);
        if (done == m_state->pid) break;
        if (done < 0 && errno != EINTR) {
            m_ended = true;
            m_outcome = {ChildOutcome::Ending::NotStarted, 0, std::strerror(errno)};
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds < 5 ? milliseconds : 5));
    }
    m_ended = true;
    m_outcome = m_state->execError ? ChildOutcome{ChildOutcome::Ending::NotStarted, 0, std::strerror(m_state->execError)}
                                   : Waited(status);
    return true;
}

void WatchedChild::Stop()
{
    if (m_ended) return;
    kill(-m_state->pid, SIGKILL);
    kill(m_state->pid, SIGKILL);
    int status = 0;
    while (waitpid(m_state->pid, &status, 0) < 0 && errno == EINTR) {}
    m_ended = true;
    m_outcome = {ChildOutcome::Ending::TimedOut, 0, {}};
}

ChildOutcome RunChild(const kit::WString &program, const std::vector<std::string> &arguments, double timeoutSeconds,
                      const ChildStreams &streams)
{
    WatchedChild child(program, arguments, streams);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!child.Wait(100))
        if (std::chrono::steady_clock::now() >= deadline) {
            child.Stop();
            break;
        }
    return child.Outcome();
}

void EndProcessOnFaults()
{
    // A fault already ends a process here with its signal, and no dialog is shown.
}

} // namespace zrpb
