#include "tools/zrpb/command_line.h"

#include "tools/zrpb/command_error.h"

#include <algorithm>

namespace zrpb {

namespace {

const OptionSpec *FindOption(const CommandSpec &definition, std::string_view name)
{
    for (const OptionSpec &option : definition.options)
        if (option.name == name) return &option;
    return nullptr;
}

std::string Synopsis(const CommandSpec &definition)
{
    std::string text = "zrpb " + std::string(definition.name);
    if (!definition.arguments.empty()) text += " " + std::string(definition.arguments);
    if (!definition.options.empty()) text += " [OPTIONS]";
    return text;
}

[[noreturn]] void ThrowCommandUsage(const CommandSpec &definition, const std::string &message)
{
    ThrowUsage("zrpb " + std::string(definition.name) + ": " + message + "\nusage: " + Synopsis(definition) +
               "\n(zrpb " + std::string(definition.name) + " --help tells more)");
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

ParsedCommand ParseCommand(const CommandSpec &definition, const std::vector<std::string> &tokens)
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
        if (token.compare(0, 2, "--") != 0) ThrowCommandUsage(definition, "unknown option " + token);
        const size_t equals = token.find('=');
        const std::string name = token.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionSpec *option = FindOption(definition, name);
        if (!option) ThrowCommandUsage(definition, "unknown option --" + name);
        std::string value;
        if (option->kind == OptionKind::Flag) {
            if (equals != std::string::npos) ThrowCommandUsage(definition, "--" + name + " takes no value");
        } else if (equals != std::string::npos) {
            value = token.substr(equals + 1);
        } else if (option->kind == OptionKind::OptionalValue) {
            // Given bare: the next token is the command's own.
        } else if (i + 1 < tokens.size()) {
            value = tokens[++i];
        } else {
            ThrowCommandUsage(definition, "--" + name + " needs a value (" + std::string(option->valueName) + ")");
        }
        parsed.m_given.push_back({name, std::move(value)});
    }
    const size_t count = parsed.m_positional.size();
    if (count < definition.minPositional) ThrowCommandUsage(definition, "missing arguments");
    if (count > definition.maxPositional)
        ThrowCommandUsage(definition, "unexpected argument \"" + parsed.m_positional[definition.maxPositional] + "\"");
    return parsed;
}

std::string CommandHelp(const CommandSpec &definition)
{
    std::string text = "usage: " + Synopsis(definition) + "\n\n" + std::string(definition.summary) + "\n";
    if (!definition.options.empty()) {
        std::vector<std::string> heads;
        size_t width = 0;
        for (const OptionSpec &option : definition.options) {
            std::string head = "--" + std::string(option.name);
            if (option.kind == OptionKind::OptionalValue) head += "[=" + std::string(option.valueName) + "]";
            else if (option.kind != OptionKind::Flag) head += " " + std::string(option.valueName);
            width = std::max(width, head.size());
            heads.push_back(std::move(head));
        }
        text += "\noptions:\n";
        for (size_t i = 0; i < heads.size(); ++i) {
            text += "  " + heads[i] + std::string(width - heads[i].size() + 2, ' ') + std::string(definition.options[i].help);
            if (definition.options[i].kind == OptionKind::Repeated) text += " (repeatable)";
            text += "\n";
        }
    }
    if (!definition.details.empty()) text += "\n" + std::string(definition.details) + "\n";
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
