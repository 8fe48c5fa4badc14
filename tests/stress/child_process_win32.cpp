#include "child_process.h"

#include "kit/command_line.h"
#include "kit/text_conversion.h"

#include <windows.h>

namespace stress {

namespace {

std::wstring Wide(const std::string &text)
{
    const kit::WString wide = kit::FromUtf8(text);
    return std::wstring(wide.begin(), wide.end());
}

} // namespace

struct ChildProcess::State {
    HANDLE process = nullptr;
    HANDLE output = nullptr;
    bool waited = false;
    int status = -1;
};

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &arguments)
    : m_state(std::make_unique<State>())
{
    std::wstring commandLine = kit::CommandLine(Wide(program), arguments);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 0)) return;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const std::wstring path = Wide(program);
    const BOOL created =
        CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    CloseHandle(write);
    if (!created) {
        CloseHandle(read);
        return;
    }
    CloseHandle(info.hThread);
    m_state->process = info.hProcess;
    m_state->output = read;
}

ChildProcess::~ChildProcess()
{
    if (m_state->process && !m_state->waited) {
        Kill();
        Wait();
    }
    if (m_state->process) CloseHandle(m_state->process);
    if (m_state->output) CloseHandle(m_state->output);
}

bool ChildProcess::Started() const { return m_state->process != nullptr; }

bool ChildProcess::ReadLine(std::string &line)
{
    for (;;) {
        if (const size_t end = m_pending.find('\n'); end != std::string::npos) {
            line = m_pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            m_pending.erase(0, end + 1);
            return true;
        }
        char buffer[512];
        DWORD count = 0;
        if (!m_state->output || !ReadFile(m_state->output, buffer, sizeof buffer, &count, nullptr) || count == 0)
            return false;
        m_pending.append(buffer, count);
    }
}

void ChildProcess::Kill()
{
    if (m_state->process && !m_state->waited) TerminateProcess(m_state->process, 0xDEAD);
}

int ChildProcess::Wait()
{
    if (!m_state->process) return -1;
    if (!m_state->waited) {
        WaitForSingleObject(m_state->process, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(m_state->process, &code);
        m_state->waited = true;
        m_state->status = code == 0xDEAD || (code & 0xC0000000) == 0xC0000000 ? -1 : static_cast<int>(code);
    }
    return m_state->status;
}

} // namespace stress
