// The registry scripts that a posix module carries compiled in, where a win32 module has
// REGISTRY resources. cmake/embed.cmake generates each module's table.
#pragma once

#include <cstddef>

namespace kit {

struct EmbeddedScript {
    unsigned id;
    const char *bytes;
    size_t size;
};

} // namespace kit

extern const kit::EmbeddedScript g_embeddedScripts[];
extern const size_t g_embeddedScriptCount;
