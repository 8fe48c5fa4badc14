#include "tools/zrpb/interrupt.h"

#include <windows.h>

namespace zrpb {
namespace {

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    ExitProcess(ExitInterrupted);
}

} // namespace

void EndWithStatusOnInterrupt() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

} // namespace zrpb
