// zrpb load-modules FOLDER [--jobs N]: loads and frees every file of a folder, nothing more,
// in N processes at once (each its share). A measurement's floor: what loading alone costs
// on this platform with as many processes as an installation with N workers runs.
#include "tools/zrpb/command_error.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/module_search.h"
#include "tools/zrpb/process.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/handles.h"
#include "kit/text_conversion.h"

#include <cstdlib>
#include <memory>

namespace zrpb {

namespace {

size_t Number(const ParsedCommand &arguments, const char *name, size_t otherwise)
{
    const std::optional<std::string> text = arguments.Value(name);
    return text ? static_cast<size_t>(std::strtoul(text->c_str(), nullptr, 10)) : otherwise;
}

int Run(const ParsedCommand &arguments)
{
    const std::string folder = arguments.Positional()[0];
    const size_t jobs = std::max<size_t>(1, Number(arguments, "jobs", 1));
    if (arguments.Value("part")) {
        const size_t part = Number(arguments, "part", 0);
        const std::vector<kit::WString> modules = FindModules(AbsolutePath(folder), OLESTR("*"), false);
        for (size_t i = part; i < modules.size(); i += jobs) kit::ModuleHandle module(LoadLibraryW(modules[i].c_str()));
        return ExitSuccess;
    }
    std::vector<std::unique_ptr<WatchedChild>> children;
    for (size_t part = 0; part < jobs; ++part)
        children.push_back(std::make_unique<WatchedChild>(
            ProgramPath(), std::vector<std::string>{"load-modules", folder, "--jobs", std::to_string(jobs), "--part", std::to_string(part)}));
    for (const std::unique_ptr<WatchedChild> &child : children)
        while (!child->Wait(100)) {
        }
    return ExitSuccess;
}

} // namespace

const Command &LoadModulesCommand()
{
    static const Command command{{"load-modules",
                                  "FOLDER",
                                  "Loads and frees the files of a folder; the floor of installation measurements.",
                                  {{"jobs", OptionKind::Value, "N", "processes at once"},
                                   {"part", OptionKind::Value, "I", "load only the I-th of every N files"}},
                                  1,
                                  1,
                                  {}},
                                 Run,
                                 true};
    return command;
}

} // namespace zrpb
