#include "kit/script_resource.h"

namespace kit {

HRESULT LoadRegistryScript(HINSTANCE module, UINT id, std::string_view &text) noexcept
{
    text = {};
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), L"REGISTRY");
    if (!resource) return AtlHresultFromLastError();
    HGLOBAL loaded = LoadResource(module, resource);
    DWORD size = SizeofResource(module, resource);
    const void *bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return AtlHresultFromLastError();
    text = std::string_view(static_cast<const char *>(bytes), size);
    return S_OK;
}

} // namespace kit
