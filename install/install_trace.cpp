#include "install/install_trace.h"

#include <cstdio>
#include <cwchar>
#include <iterator>

namespace install {

namespace {

// Indexed by TraceStep. "%ls" is the wide string on every C run-time this code meets
// (MinGW's C99 stdio reads a plain "%s" as a narrow string even in a wide format).
const WCHAR *const TraceFormats[] = {
    OLESTR("\n%ls"),
    OLESTR(" LL"),
    OLESTR(" GPA"),
    OLESTR(" DLLI"),
    OLESTR(" FL"),
};
static_assert(std::size(TraceFormats) == static_cast<size_t>(TraceStep::Freed) + 1);

} // namespace

void InstallTrace::Print(TraceStep step, LPCWSTR path) const noexcept
{
    if (!m_on) return;
    if (step == TraceStep::Path)
        wprintf(TraceFormats[static_cast<size_t>(step)], path ? path : OLESTR(""));
    else
        wprintf(TraceFormats[static_cast<size_t>(step)]);
    // A module that never returns from its DllInstall must still show up in the trace.
    fflush(stdout);
}

} // namespace install
