// CommandError: how a command ends early. It carries the exit status and the message for
// standard error, so every failure path reports in one place (tool.cpp).
#pragma once

#include "kit/platform.h"

#include <string>

namespace zrpb {

enum ExitStatus : int {
    ExitSuccess = 0,
    // The catalogue said no (S_FALSE, nothing registered), or an operation failed.
    ExitRefused = 1,
    // The command line itself is wrong: unknown option, missing argument, text that is no GUID.
    ExitUsage = 2,
};

class CommandError {
public:
    CommandError(ExitStatus status, std::string message) : m_status(status), m_message(std::move(message)) {}

    ExitStatus Status() const noexcept { return m_status; }
    const std::string &Message() const noexcept { return m_message; }

private:
    ExitStatus m_status;
    std::string m_message;
};

[[noreturn]] void ThrowUsage(std::string message);
[[noreturn]] void ThrowRefused(std::string message);

// A failed call, named by its operation, with the HRESULT and the system's text for it.
// hint, when given, tells the user what usually cures it.
[[noreturn]] void ThrowCallFailure(const char *operation, HRESULT hr, const char *hint = nullptr);

inline void ThrowIfFailed(HRESULT hr, const char *operation, const char *hint = nullptr)
{
    if (FAILED(hr)) ThrowCallFailure(operation, hr, hint);
}

} // namespace zrpb
