// A host program that runs one bulk installation and reports its result on standard error,
// so that standard output carries nothing but the installation's own trace.
// Usage: install_host FOLDER EXTENSION RECURSE TRACEFLAGS, where "null" stands for a null
// text and "empty" for an empty one.
#include "install/plugin_installation.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

kit::BString Argument(const char *text)
{
    if (std::strcmp(text, "null") == 0) return {};
    if (std::strcmp(text, "empty") == 0) return kit::BString(OLESTR(""));
    return kit::BString(kit::FromUtf8(text));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: install_host FOLDER EXTENSION RECURSE TRACEFLAGS\n");
        return 2;
    }
    try {
        const kit::BString folder = Argument(argv[1]);
        const kit::BString extension = Argument(argv[2]);
        const VARIANT_BOOL recurse = std::atoi(argv[3]) ? VARIANT_TRUE : VARIANT_FALSE;
        const LONG traceFlags = std::atol(argv[4]);
        const HRESULT hr = install::RunPluginInstallation(folder.Get(), extension.Get(), recurse, traceFlags);
        std::fprintf(stderr, "0x%08X\n", static_cast<unsigned>(hr));
        return 0;
    } catch (...) {
        std::fprintf(stderr, "failed\n");
        return 1;
    }
}
