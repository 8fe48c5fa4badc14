#include "tools/zrpb/module_arguments.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/text_conversion.h"

#include <cstdlib>

namespace zrpb {

std::vector<kit::WString> ModuleFiles(const std::vector<std::string> &arguments, bool mustExist)
{
    std::vector<kit::WString> files;
    for (const std::string &argument : arguments) {
        kit::WString path = AbsolutePath(argument);
        if (path.size() >= MAX_PATH) ThrowUsage(argument + ": the module's path is too long");
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            ThrowRefused(kit::ToUtf8(path) + ": a folder, not a module file");
        if (mustExist && attributes == INVALID_FILE_ATTRIBUTES) ThrowRefused(kit::ToUtf8(path) + ": the module does not exist");
        files.push_back(std::move(path));
    }
    return files;
}

double TimeoutArgument(const ParsedCommand &arguments, double defaultSeconds)
{
    const std::optional<std::string> text = arguments.Value("timeout");
    if (!text) return defaultSeconds;
    char *end = nullptr;
    const double seconds = std::strtod(text->c_str(), &end);
    if (text->empty() || *end != 0 || !(seconds > 0) || seconds > 86400)
        ThrowUsage("--timeout \"" + *text + "\": expected a number of seconds above 0");
    return seconds;
}

} // namespace zrpb
