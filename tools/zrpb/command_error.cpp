#include "tools/zrpb/command_error.h"

#include "tools/zrpb/hresult_text.h"

namespace zrpb {

void ThrowUsage(std::string message) { throw CommandError(ExitUsage, std::move(message)); }

void ThrowRefused(std::string message) { throw CommandError(ExitRefused, std::move(message)); }

void ThrowCallFailure(const char *operation, HRESULT hr, const char *hint)
{
    std::string message = std::string(operation) + " failed: " + HresultText(hr);
    if (hint) message += std::string("\n") + hint;
    throw CommandError(ExitRefused, std::move(message));
}

} // namespace zrpb
