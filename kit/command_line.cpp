#include "kit/command_line.h"

#include "kit/text_conversion.h"

namespace kit {

WString QuotedArgument(const WString &argument)
{
    if (!argument.empty() && argument.find_first_of(OLESTR(" \t\n\v\"")) == WString::npos) return argument;
    WString quoted = OLESTR("\"");
    size_t backslashes = 0;
    for (WCHAR c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

WString CommandLine(const WString &program, const std::vector<std::string> &arguments)
{
    WString line = QuotedArgument(program);
    for (const std::string &argument : arguments) line += OLESTR(" ") + QuotedArgument(FromUtf8(argument));
    return line;
}

} // namespace kit
