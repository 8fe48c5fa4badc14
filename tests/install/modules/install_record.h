// The record the test modules keep of their DllInstall calls: one line per call, appended to
// the file that the environment variable ZRPB_INSTALL_RECORD names, so that a test sees which
// modules were called, in which order, and with what.
#pragma once

#include "kit/platform.h"

#include <string>

namespace install_test {

inline constexpr char RecordVariable[] = "ZRPB_INSTALL_RECORD";

// The file of the module that contains this code.
kit::WString OwnModulePath();

// Appends fields joined by '|' and a line feed. Does nothing without the variable.
void AppendRecord(const std::string &line);

} // namespace install_test
