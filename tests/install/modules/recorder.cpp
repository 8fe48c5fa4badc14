// A plugin module that only records its DllInstall calls: the module's path, the install
// flag, the command line, and the process error mode during the call. RECORDER_RESULT is what
// it returns, so the same source also makes the module whose installation fails.
#include "tests/install/modules/install_record.h"

#include "kit/text_conversion.h"

#include <cstdio>

STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine)
{
    char mode[16];
    std::snprintf(mode, sizeof mode, "0x%04X", GetErrorMode());
    const std::string commandLine = pszCmdLine ? kit::ToUtf8(pszCmdLine) : std::string("(null)");
    install_test::AppendRecord(kit::ToUtf8(install_test::OwnModulePath()) + "|" + std::to_string(bInstall) + "|" +
                               commandLine + "|" + mode);
    return RECORDER_RESULT;
}
