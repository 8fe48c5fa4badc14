#include "tools/zrpb/command_line.h"

#include "tools/zrpb/command_error.h"

#include <algorithm>

namespace zrpb {

namespace {

const OptionSpec *FindOption(const CommandSpec &spec, std::string_view name)
{
    for (const OptionSpec &option : spec.options)
        if (option.name == name) return &option;
    return nullptr;
}

std::string Synopsis(const CommandSpec &spec)
{
    std::string text = "zrpb " + std::string(spec.name);
    if (!spec.arguments.empty()) text += " " + std::string(spec.arguments);
    if (!spec.options.empty()) text += " [OPTIONS]";
    return text;
}

[[noreturn]] void ThrowCommandUsage(const CommandSpec &spec, const std::string &message)
{
    ThrowUsage("zrpb " + std::string(spec.name) + ": " + message + "\nusage: " + Synopsis(spec) +
               "\n(zrpb " + std::string(spec.name) + " --help tells more)");
}

} // namespace

bool ParsedCommand::Flag(std::string_view name) const
{
    return std::any_of(m_given.begin(), m_given.end(), [&](const Given &g) { return g.name == name; });
}

std::optional<std::string> ParsedCommand::Value(std::string_view name) const
{
    std::optional<std::string> value;
    for (const Given &g : m_given)
        if (g.name == name) value = g.value;
    return value;
}

std::vector<std::string> ParsedCommand::Values(std::string_view name) const
{
    std::vector<std::string> values;
    for (const Given &g : m_given)
        if (g.name == name) values.push_back(g.value);
    return values;
}

ParsedCommand ParseCommand(const CommandSpec &spec, const std::vector<std::string> &tokens)
{
    ParsedCommand parsed;
    if (std::any_of(tokens.begin(), tokens.end(), [](const std::string &t) { return t == "--help" || t == "-h"; })) {
        parsed.m_help = true;
        return parsed;
    }
    bool optionsEnded = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string &token = tokens[i];
        const bool looksLikeOption = token.size() > 1 && token[0] == '-';
        if (optionsEnded || !looksLikeOption) {
            parsed.m_positional.push_back(token);
            continue;
        }
        if (token == "--") {
            optionsEnded = true;
            continue;
        }
        if (token.compare(0, 2, "--") != 0) ThrowCommandUsage(spec, "unknown option " + token);
        const size_t equals = token.find('=');
        const std::string name = token.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionSpec *option = FindOption(spec, name);
        if (!option) ThrowCommandUsage(spec, "unknown option --" + name);
        std::string value;
        if (option->kind == OptionKind::Flag) {
            if (equals != std::string::npos) ThrowCommandUsage(spec, "--" + name + " takes no value");
        } else if (equals != std::string::npos) {
            value = token.substr(equals + 1);
        } else if (i + 1 < tokens.size()) {
            value = tokens[++i];
        } else {
            ThrowCommandUsage(spec, "--" + name + " needs a value (" + std::string(option->valueName) + ")");
        }
        parsed.m_given.push_back({name, std::move(value)});
    }
    const size_t count = parsed.m_positional.size();
    if (count < spec.minPositional) ThrowCommandUsage(spec, "missing arguments");
    if (count > spec.maxPositional)
        ThrowCommandUsage(spec, "unexpected argument \"" + parsed.m_positional[spec.maxPositional] + "\"");
    return parsed;
}

std::string CommandHelp(const CommandSpec &spec)
{
    std::string text = "usage: " + Synopsis(spec) + "\n\n" + std::string(spec.summary) + "\n";
    if (!spec.options.empty()) {
        std::vector<std::string> heads;
        size_t width = 0;
        for (const OptionSpec &option : spec.options) {
            std::string head = "--" + std::string(option.name);
            if (option.kind != OptionKind::Flag) head += " " + std::string(option.valueName);
            width = std::max(width, head.size());
            heads.push_back(std::move(head));
        }
        text += "\noptions:\n";
        for (size_t i = 0; i < heads.size(); ++i) {
            text += "  " + heads[i] + std::string(width - heads[i].size() + 2, ' ') + std::string(spec.options[i].help);
            if (spec.options[i].kind == OptionKind::Repeated) text += " (repeatable)";
            text += "\n";
        }
    }
    if (!spec.details.empty()) text += "\n" + std::string(spec.details) + "\n";
    return text;
}

std::pair<std::string, std::string> SplitAssignment(const std::string &text, std::string_view option)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        ThrowUsage("--" + std::string(option) + " \"" + text + "\": expected NAME=VALUE with a non-empty NAME");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

} // namespace zrpb
