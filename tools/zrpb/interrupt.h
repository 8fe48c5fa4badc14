// How the tool ends when a person presses Ctrl-C (or Ctrl-Break) while it waits: with status
// 130, as a shell reports a program ended by SIGINT, on every platform. The posix default
// already does that; a Windows console's default ends the process with a status of its own,
// which Wine gives as 0, and a script could not tell an interruption from a clean end.
// interrupt_posix.cpp and interrupt_win32.cpp implement it.
#pragma once

namespace zrpb {

constexpr int ExitInterrupted = 130;

void EndWithStatusOnInterrupt();

} // namespace zrpb
