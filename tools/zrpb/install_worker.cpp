#include "tools/zrpb/install_worker.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/file_bytes.h"

#include "kit/text_conversion.h"

#include <cstdio>
#include <cstdlib>

namespace zrpb {

namespace {

constexpr DWORD SharedAccess = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

kit::ScopedHandle<kit::FileHandleTraits> Open(const kit::WString &file, DWORD access, DWORD disposition)
{
    return kit::ScopedHandle<kit::FileHandleTraits>(
        CreateFileW(file.c_str(), access, SharedAccess, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool WriteAll(HANDLE file, const std::string &bytes)
{
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool ParseEvent(const std::string &line, WorkerEvent &event)
{
    if (line.size() < 3 || line[1] != ' ') return false;
    const char *rest = line.c_str() + 2;
    char *end = nullptr;
    const auto number = [&]() -> long long {
        const long long value = std::strtoll(rest, &end, 10);
        rest = end;
        return value;
    };
    switch (line[0]) {
    case 'S':
    case 'W':
    case 'D':
        event.kind = line[0] == 'S' ? WorkerEvent::Kind::Started
                     : line[0] == 'W' ? WorkerEvent::Kind::Written
                                      : WorkerEvent::Kind::Done;
        event.index = static_cast<size_t>(number());
        if (event.kind == WorkerEvent::Kind::Done) {
            event.outcome = static_cast<LONG>(number());
            event.code = static_cast<LONG>(number());
        }
        return *rest == 0;
    case 'E':
        event.kind = WorkerEvent::Kind::Failed;
        event.code = static_cast<LONG>(number());
        return *rest == 0;
    default:
        return false;
    }
}

} // namespace

void WriteWorkerList(const kit::WString &file, const std::vector<WorkerModule> &modules)
{
    std::string text;
    for (const WorkerModule &module : modules)
        text += std::to_string(module.flags) + "\t" + kit::ToUtf8(module.path) + "\n";
    const auto handle = Open(file, GENERIC_WRITE, CREATE_ALWAYS);
    if (!handle.IsValid() || !WriteAll(handle.Get(), text))
        ThrowRefused("cannot write the worker's list " + kit::ToUtf8(file));
}

std::vector<WorkerModule> ReadWorkerList(const kit::WString &file)
{
    const std::optional<std::string> bytes = ReadFileBytes(file);
    if (!bytes) ThrowRefused("cannot read the worker's list " + kit::ToUtf8(file));
    const std::string &text = *bytes;
    std::vector<WorkerModule> modules;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        modules.push_back({static_cast<LONG>(std::strtol(line.c_str(), nullptr, 10)), kit::FromUtf8(line.substr(tab + 1))});
    }
    return modules;
}

std::string EventLine(const WorkerEvent &event)
{
    switch (event.kind) {
    case WorkerEvent::Kind::Started:
        return "S " + std::to_string(event.index) + "\n";
    case WorkerEvent::Kind::Done:
        return "D " + std::to_string(event.index) + " " + std::to_string(event.outcome) + " " +
               std::to_string(event.code) + "\n";
    case WorkerEvent::Kind::Written:
        return "W " + std::to_string(event.index) + "\n";
    case WorkerEvent::Kind::Failed:
        return "E " + std::to_string(event.code) + "\n";
    }
    return {};
}

ProgressWriter::ProgressWriter(const kit::WString &file) : m_file(Open(file, GENERIC_WRITE, CREATE_ALWAYS))
{
    if (!m_file.IsValid()) ThrowRefused("cannot write the worker's progress " + kit::ToUtf8(file));
}

void ProgressWriter::Write(const WorkerEvent &event)
{
    // A parent that cannot follow the worker would take every module for unwritten.
    if (!WriteAll(m_file.Get(), EventLine(event))) ThrowRefused("cannot write the worker's progress");
}

std::vector<WorkerEvent> ProgressReader::ReadNew()
{
    std::vector<WorkerEvent> events;
    // The worker makes the file; until it has, there is nothing to read.
    if (!m_file.IsValid()) m_file = Open(m_path, GENERIC_READ, OPEN_EXISTING);
    if (!m_file.IsValid()) return events;
    char buffer[16384];
    DWORD count = 0;
    while (ReadFile(m_file.Get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
        m_partial.append(buffer, count);
        if (count < sizeof buffer) break;
    }
    size_t start = 0;
    for (size_t end; (end = m_partial.find('\n', start)) != std::string::npos; start = end + 1) {
        WorkerEvent event;
        if (ParseEvent(m_partial.substr(start, end - start), event)) events.push_back(event);
    }
    m_partial.erase(0, start);
    return events;
}

} // namespace zrpb
