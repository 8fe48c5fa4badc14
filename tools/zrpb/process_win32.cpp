#include "tools/zrpb/process.h"

#include "kit/command_line.h"
#include "kit/handles.h"
#include "kit/text_conversion.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace zrpb {

namespace {

// A handle held for the child's sake; a failed open stands as "none" (null), which is what
// STARTUPINFOW takes for a stream the child does not get.
kit::KernelHandle Held(HANDLE handle) noexcept
{
    return kit::KernelHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

HANDLE InheritableCopy(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

HANDLE OpenForChild(const kit::WString &path, DWORD standardHandle)
{
    if (path.empty()) return InheritableCopy(GetStdHandle(standardHandle));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string SystemError(DWORD error) { return "system error " + std::to_string(error); }

LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS *exception)
{
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

namespace {

// UTF-8 of a command-line word, which Windows does not check: an unpaired surrogate is encoded
// as the code point it stands for (three bytes from ED), which no UTF-8 holds, so that the
// tool's check of its arguments refuses it where it stands instead of the conversion turning
// it into U+FFFD.
std::string WordAsUtf8(const WCHAR *word)
{
    std::string bytes;
    const auto put = [&bytes](unsigned c, int length) {
        static const unsigned char leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
        bytes += static_cast<char>(length == 1 ? c : leads[length] | (c >> (6 * (length - 1))));
        for (int i = length - 2; i >= 0; --i) bytes += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
    };
    for (const WCHAR *p = word; *p; ++p) {
        unsigned c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) c = 0x10000 + ((c - 0xD800) << 10) + (*++p - 0xDC00);
        put(c, c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4);
    }
    return bytes;
}

} // namespace

std::vector<std::string> ProgramArguments(int, char **)
{
    // The C run-time's argv is in the ANSI code page; the UTF-16 command line is not.
    int count = 0;
    const kit::LocalMemory<LPWSTR> words(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    if (!words) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(WordAsUtf8(words.Get()[i]));
    return arguments;
}

void PrepareStandardStreams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

// Windows has no file-size signal: a write beyond a quota fails by itself.
void ReportFileSizeLimit() {}

bool AdministratorHintsApply() { return true; }

bool IsTerminal(std::FILE *stream) { return _isatty(_fileno(stream)) != 0; }

unsigned TerminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
    return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

// An exception code says nothing of who ended the process.
bool IsStopSignal(unsigned long) { return false; }

size_t ModulesPerWorker() { return 800; }

bool ProcessRuns(unsigned long id)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

// A binary stream would take wprintf's UTF-16 units as they are, a text stream turn them into
// the ANSI code page; only the UTF-8 text mode keeps every character.
void BeginWideOutput()
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_U8TEXT);
}

void EndWideOutput()
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool OpenPipe(PipeEnds &ends)
{
    int fds[2];
    if (_pipe(fds, 4096, _O_BINARY | _O_NOINHERIT) != 0) return false;
    ends = {fds[0], fds[1]};
    return true;
}

int DuplicateDescriptor(int fd) { return _dup(fd); }

bool ReplaceDescriptor(int source, int target) { return _dup2(source, target) == 0; }

long ReadDescriptor(int fd, char *buffer, unsigned size) { return _read(fd, buffer, size); }

void WriteDescriptor(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const int count = _write(fd, data, static_cast<unsigned>(size));
        if (count <= 0) return;
        data += count;
        size -= static_cast<size_t>(count);
    }
}

void CloseDescriptor(int fd)
{
    if (fd >= 0) _close(fd);
}

struct WatchedChild::State {
    kit::KernelHandle process;
    kit::KernelHandle job;
    bool inJob = false;
};

WatchedChild::WatchedChild(const kit::WString &program, const std::vector<std::string> &arguments,
                           const ChildStreams &streams)
{
    m_ended = true;
    std::wstring commandLine = kit::CommandLine(program, arguments);
    const kit::KernelHandle input = Held(InheritableCopy(GetStdHandle(STD_INPUT_HANDLE)));
    const kit::KernelHandle output = Held(OpenForChild(streams.output, STD_OUTPUT_HANDLE));
    const kit::KernelHandle error = Held(OpenForChild(streams.error, STD_ERROR_HANDLE));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.Get();
    startup.hStdOutput = output.Get();
    startup.hStdError = error.Get();
    PROCESS_INFORMATION info{};
    std::fflush(nullptr);
    // Suspended until it is in the job, so that nothing it starts escapes the time limit.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &info)) {
        m_outcome = {ChildOutcome::Ending::NotStarted, 0, SystemError(GetLastError())};
        return;
    }
    m_state = std::make_unique<State>();
    m_state->process = Held(info.hProcess);
    const kit::KernelHandle thread = Held(info.hThread);
    // The job's last handle is the tool's: when the tool ends, however it ends, the system
    // closes it and kill-on-close takes the child and everything it started down with it.
    m_state->job = Held(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    m_state->inJob = m_state->job &&
                     SetInformationJobObject(m_state->job.Get(), JobObjectExtendedLimitInformation, &limits,
                                             sizeof limits) &&
                     AssignProcessToJobObject(m_state->job.Get(), m_state->process.Get());
    ResumeThread(thread.Get());
    m_ended = false;
}

WatchedChild::~WatchedChild()
{
    if (!m_ended) Stop();
}

bool WatchedChild::Wait(unsigned milliseconds)
{
    if (m_ended) return true;
    if (WaitForSingleObject(m_state->process.Get(), milliseconds) == WAIT_TIMEOUT) return false;
    m_ended = true;
    DWORD code = 0;
    GetExitCodeProcess(m_state->process.Get(), &code);
    // Exception codes have the severity bits of an error (0xC0000005 and the like).
    if ((code & 0xC0000000) == 0xC0000000) {
        char text[40];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        m_outcome = {ChildOutcome::Ending::Crashed, code, text};
    } else {
        m_outcome = {ChildOutcome::Ending::Exited, code, {}};
    }
    return true;
}

void WatchedChild::Stop()
{
    if (m_ended) return;
    if (m_state->inJob) TerminateJobObject(m_state->job.Get(), ERROR_TIMEOUT);
    TerminateProcess(m_state->process.Get(), ERROR_TIMEOUT);
    WaitForSingleObject(m_state->process.Get(), INFINITE);
    m_ended = true;
    m_outcome = {ChildOutcome::Ending::TimedOut, 0, {}};
}

ChildOutcome RunChild(const kit::WString &program, const std::vector<std::string> &arguments, double timeoutSeconds,
                      const ChildStreams &streams)
{
    WatchedChild child(program, arguments, streams);
    const double milliseconds = timeoutSeconds * 1000.0;
    // Far below INFINITE, which would mean no limit at all.
    const DWORD wait = milliseconds >= 4.0e9 ? 4000000000u : static_cast<DWORD>(milliseconds);
    if (!child.Wait(wait)) child.Stop();
    return child.Outcome();
}

void EndProcessOnFaults()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndWithExceptionCode);
}

} // namespace zrpb
