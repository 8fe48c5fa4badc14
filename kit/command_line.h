// The command line of a child process (CreateProcessW) from a program and its arguments,
// quoted so that the C run-time and CommandLineToArgvW split it back into the same words.
#pragma once

#include "kit/platform.h"

#include <string>
#include <vector>

namespace kit {

// An argument as one word of a command line: unchanged when it is not empty and has no blank
// or quote; otherwise in quotes, with a backslash before each quote and the backslashes
// doubled where a quote follows them.
WString QuotedArgument(const WString &argument);

// The program, then each argument (UTF-8), every one quoted, separated by blanks.
WString CommandLine(const WString &program, const std::vector<std::string> &arguments);

} // namespace kit
