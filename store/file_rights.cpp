#include "store/file_rights.h"

#include "kit/atl_exception.h"

#include <vector>

namespace {

constexpr SECURITY_INFORMATION kTries[] = {
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
    GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
    DACL_SECURITY_INFORMATION,
};

} // namespace

HRESULT CopyFileRights(const kit::WString &from, const kit::WString &to)
{
    DWORD needed = 0;
    std::vector<BYTE> descriptor;
    while (!GetFileSecurityW(from.c_str(), kTries[0], descriptor.data(), static_cast<DWORD>(descriptor.size()), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= descriptor.size()) return AtlHresultFromLastError();
        descriptor.resize(needed);
    }
    HRESULT hr = S_OK;
    for (SECURITY_INFORMATION parts : kTries) {
        if (SetFileSecurityW(to.c_str(), parts, descriptor.data())) return S_OK;
        hr = AtlHresultFromLastError();
    }
    return hr;
}
