#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace stress {

struct ChildProcess::State {
    pid_t pid = -1;
    int output = -1;
    bool waited = false;
    int status = -1;
};

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &arguments)
    : m_state(std::make_unique<State>())
{
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    m_state->pid = pid;
    m_state->output = fds[0];
}

ChildProcess::~ChildProcess()
{
    if (m_state->pid > 0 && !m_state->waited) {
        Kill();
        Wait();
    }
    if (m_state->output >= 0) close(m_state->output);
}

bool ChildProcess::Started() const { return m_state->pid > 0; }

bool ChildProcess::ReadLine(std::string &line)
{
    for (;;) {
        if (const size_t end = m_pending.find('\n'); end != std::string::npos) {
            line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        char buffer[512];
        const ssize_t count = m_state->output >= 0 ? read(m_state->output, buffer, sizeof buffer) : 0;
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        m_pending.append(buffer, static_cast<size_t>(count));
    }
}

void ChildProcess::Kill()
{
    if (m_state->pid > 0 && !m_state->waited) kill(m_state->pid, SIGKILL);
}

int ChildProcess::Wait()
{
    if (m_state->pid <= 0) return -1;
    if (!m_state->waited) {
        int status = 0;
        while (waitpid(m_state->pid, &status, 0) < 0 && errno == EINTR) {}
        m_state->waited = true;
        m_state->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return m_state->status;
}

} // namespace stress
