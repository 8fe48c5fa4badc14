// The command line of one command: its options and positional arguments as a table, the
// parser that checks a token list against it, and the help text made from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zrpb {

enum class OptionKind {
    Flag,     // --recurse
    Value,    // --lang EN, the last one given counts
    Repeated, // --name KEY=TEXT, every one counts, in order
    OptionalValue, // --validate or --validate=5: a value only after "=", the last one given counts
};

struct OptionSpec {
    std::string_view name; // without the leading dashes
    OptionKind kind;
    std::string_view valueName; // for the help text; empty for flags
    std::string_view help;
};

struct CommandSpec {
    std::string_view name;
    std::string_view arguments; // the positional part of the synopsis, "PLUGIN CATEGORY"
    std::string_view summary;
    std::vector<OptionSpec> options;
    size_t minPositional = 0;
    size_t maxPositional = 0;
    std::string_view details; // paragraphs after the option list, may be empty
};

class ParsedCommand {
public:
    bool HelpRequested() const noexcept { return m_help; }
    const std::vector<std::string> &Positional() const noexcept { return m_positional; }
    bool Flag(std::string_view name) const;
    std::optional<std::string> Value(std::string_view name) const;
    std::vector<std::string> Values(std::string_view name) const;

private:
    friend ParsedCommand ParseCommand(const CommandSpec &definition, const std::vector<std::string> &tokens);

    struct Given {
        std::string name;
        std::string value;
    };
    bool m_help = false;
    std::vector<std::string> m_positional;
    std::vector<Given> m_given;
};

// tokens are the arguments after the command's name. "--name value" and "--name=value" both
// give a value; "--" ends the options; "-h" and "--help" ask for help (and nothing else is
// checked then). Bad usage raises CommandError with ExitUsage.
ParsedCommand ParseCommand(const CommandSpec &definition, const std::vector<std::string> &tokens);

std::string CommandHelp(const CommandSpec &definition);

// "NAME=VALUE" split at the first '='; bad usage, naming the option, when there is none or the
// name is empty.
std::pair<std::string, std::string> SplitAssignment(const std::string &text, std::string_view option);

} // namespace zrpb
