#include "kit/module_file_name.h"

#include "kit/atl_exception.h"

#include <new>
#include <vector>

namespace kit {

namespace {

// The longest path the system knows (the extended form), and its terminator.
constexpr size_t kLongestPath = 32767 + 1;

} // namespace

HRESULT ModuleFileName(HMODULE module, WString &path) noexcept
{
    try {
        std::vector<WCHAR> buffer(MAX_PATH);
        for (;;) {
            const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0) return AtlHresultFromLastError();
            // A filled buffer means the path was cut to it.
            if (length < buffer.size()) {
                path.assign(buffer.data(), length);
                return S_OK;
            }
            if (buffer.size() >= kLongestPath) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
            buffer.resize(buffer.size() * 2 < kLongestPath ? buffer.size() * 2 : kLongestPath);
        }
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

} // namespace kit
