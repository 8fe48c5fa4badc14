// InstallTrace: the optional progress trace of a bulk installation on standard output. Each
// file's steps form one line, which the line feed at the start of the next file's path ends.
#pragma once

#include "kit/platform.h"

namespace install {

// The steps in the order a module that loads and has the entry point passes through them.
enum class TraceStep {
    Path,      // a line feed and the module's full path
    Loaded,    // after LoadLibraryW, whether or not it succeeded
    EntryFound,
    Installed, // after DllInstall returned
    Freed,
};

// Bit 0 of the caller's trace flags switches the trace on; the other bits mean nothing yet.
constexpr LONG TraceFlagOutput = 0x1;

class InstallTrace {
public:
    explicit InstallTrace(LONG traceFlags) noexcept : m_on((traceFlags & TraceFlagOutput) != 0) {}

    // path is used only by TraceStep::Path.
    void Print(TraceStep step, LPCWSTR path = nullptr) const noexcept;

private:
    bool m_on;
};

} // namespace install
