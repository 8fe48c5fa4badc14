#include "errors/narrow_message.h"

#include "kit/atl_exception.h"

#include <new>
#include <vector>

std::string ToThreadAnsi(const kit::WString &message)
{
    try {
        // Terminator included, so the system writes it and counts it.
        int units = static_cast<int>(message.size() + 1);
        std::vector<char> buffer(static_cast<size_t>(units) * 4);
        int written = WideCharToMultiByte(CP_THREAD_ACP, 0, message.c_str(), units, buffer.data(),
                                          static_cast<int>(buffer.size()), nullptr, nullptr);
        if (written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, message.c_str(), units, nullptr, 0, nullptr, nullptr);
            if (needed > 0) {
                buffer.assign(static_cast<size_t>(needed), '\0');
                written = WideCharToMultiByte(CP_THREAD_ACP, 0, message.c_str(), units, buffer.data(), needed,
                                              nullptr, nullptr);
            }
        }
        if (written <= 0) AtlThrowLastWin32();
        return std::string(buffer.data(), static_cast<size_t>(written - 1));
    } catch (const std::bad_alloc &) {
        AtlThrow(E_OUTOFMEMORY);
    }
}
