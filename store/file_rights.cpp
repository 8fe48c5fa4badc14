#include "store/file_rights.h"

#include "kit/atl_exception.h"
#include "kit/group_rights.h"

#include <iterator>

#include <vector>

namespace {

constexpr SECURITY_INFORMATION kTries[] = {
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
    GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
    DACL_SECURITY_INFORMATION,
};

} // namespace

namespace {

HRESULT CopyRights(const kit::WString &from, const kit::WString &to, size_t tries)
{
    DWORD needed = 0;
    std::vector<BYTE> descriptor;
    while (!GetFileSecurityW(from.c_str(), kTries[0], descriptor.data(), static_cast<DWORD>(descriptor.size()), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= descriptor.size()) return AtlHresultFromLastError();
        descriptor.resize(needed);
    }
    HRESULT hr = S_OK;
    for (size_t i = 0; i < tries; ++i) {
        if (SetFileSecurityW(to.c_str(), kTries[i], descriptor.data())) return S_OK;
        hr = AtlHresultFromLastError();
    }
    return hr;
}

} // namespace

HRESULT CopyFileRights(const kit::WString &from, const kit::WString &to) { return CopyRights(from, to, std::size(kTries)); }

HRESULT KeepFileRights(const kit::WString &from, const kit::WString &to)
{
    const size_t tries = kit::GroupGrantsMoreThanEveryone(from) ? std::size(kTries) - 1 : std::size(kTries);
    const HRESULT hr = CopyRights(from, to, tries);
    return hr == HRESULT_FROM_WIN32(ERROR_INVALID_OWNER) ? HRESULT_FROM_WIN32(ERROR_INVALID_PRIMARY_GROUP) : hr;
}
