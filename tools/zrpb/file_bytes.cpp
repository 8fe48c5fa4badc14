#include "tools/zrpb/file_bytes.h"

#include "kit/handles.h"

namespace zrpb {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

std::optional<std::string> ReadFileBytes(const kit::WString &path)
{
    // Opened as the store opens its files: without waiting, and refused when a FIFO or a
    // device stands in the file's place (it would hold the tool, or feed it without end).
    const kit::ScopedHandle<kit::FileHandleTraits> file(
        CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid() || GetFileType(file.Get()) != FILE_TYPE_DISK) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &count, nullptr)) return std::nullopt;
        if (count == 0) return bytes;
        bytes.append(buffer, count);
    }
}

bool FileIsThere(const kit::WString &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace zrpb
