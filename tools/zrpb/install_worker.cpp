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

// One event line; for Done, length receives the size of the changes after it.
bool ParseEvent(const std::string &line, WorkerEvent &event, size_t &length)
{
    length = 0;
    if (line == "F") {
        event.kind = WorkerEvent::Kind::Finished;
        return true;
    }
    if (line.size() < 3 || line[1] != ' ' || (line[0] != 'S' && line[0] != 'D')) return false;
    const char *rest = line.c_str() + 2;
    char *end = nullptr;
    const auto number = [&]() -> long long {
        const long long value = std::strtoll(rest, &end, 10);
        rest = end;
        return value;
    };
    event.kind = line[0] == 'S' ? WorkerEvent::Kind::Started : WorkerEvent::Kind::Done;
    event.index = static_cast<size_t>(number());
    if (event.kind == WorkerEvent::Kind::Done) {
        event.outcome = static_cast<LONG>(number());
        event.code = static_cast<LONG>(number());
        const long long size = number();
        if (size < 0) return false;
        length = static_cast<size_t>(size);
    }
    return *rest == 0;
}

kit::WString ClaimFile(const kit::WString &claims, size_t index)
{
    return claims + OLESTR("/") + kit::FromUtf8(std::to_string(index));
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
               std::to_string(event.code) + " " + std::to_string(event.changes.size()) + "\n" + event.changes;
    case WorkerEvent::Kind::Finished:
        return "F\n";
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
    for (size_t end; (end = m_partial.find('\n', start)) != std::string::npos;) {
        WorkerEvent event;
        size_t length = 0;
        const bool parsed = ParseEvent(m_partial.substr(start, end - start), event, length);
        // The changes come in the same write as their line, but may be read in two parts.
        if (m_partial.size() - (end + 1) < length) break;
        if (parsed) {
            event.changes = m_partial.substr(end + 1, length);
            events.push_back(std::move(event));
        }
        start = end + 1 + length;
    }
    m_partial.erase(0, start);
    return events;
}


bool ClaimModule(const kit::WString &claims, size_t index)
{
    const kit::ScopedHandle<kit::FileHandleTraits> claim(
        CreateFileW(ClaimFile(claims, index).c_str(), GENERIC_WRITE, SharedAccess, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    return claim.IsValid();
}

void ReleaseClaim(const kit::WString &claims, size_t index) { DeleteFileW(ClaimFile(claims, index).c_str()); }

} // namespace zrpb
