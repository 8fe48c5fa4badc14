#include "tools/zrpb/file_bytes.h"

#include <cstdio>
#include <memory>

namespace zrpb {

std::optional<std::string> ReadFileBytes(const kit::WString &path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(_wfopen(path.c_str(), OLESTR("rb")), &std::fclose);
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) bytes.append(buffer, count);
    if (std::ferror(file.get())) return std::nullopt;
    return bytes;
}

} // namespace zrpb
