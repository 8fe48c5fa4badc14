// The win32 module carries widl's -Oif proxies and stubs for its interfaces (kit/proxy_stub.h)
// and its type library as resource TYPELIB 1.
#include "collections/module_platform.h"

#include "collections/collections_module.h"
#include "kit/base_module.h"
#include "kit/com_ptr.h"
#include "kit/guid_text.h"
#include "kit/handles.h"
#include "kit/proxy_stub.h"

#include <ZRCollections.h>

// The proxy/stub part records the instance it registers from, and sees every notification.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    PrxDllMain(instance, reason, reserved);
    return collections::Module().DllMain(instance, reason, reserved);
}

namespace collections::platform {

HRESULT RegisterTypeLibrary(const kit::WString &modulePath) noexcept
{
    kit::ComPtr<ITypeLib> library;
    return LoadTypeLibEx(modulePath.c_str(), REGKIND_REGISTER, &library);
}

// The library is registered under the platform of the process that registered it, which is
// this module's own: a 64-bit module's registration sits under win64.
constexpr SYSKIND kModuleSysKind = sizeof(void *) == 8 ? SYS_WIN64 : SYS_WIN32;

HRESULT UnregisterTypeLibrary() noexcept
{
    // Unregistering what is not registered is not a failure, but the system reports it as one
    // (and not always with the same code), so look first.
    WCHAR libid[kit::GuidTextBuffer] = {};
    StringFromGUID2(LIBID_ZRCollectionsLib, libid, kit::GuidTextBuffer);
    kit::WString versionKey = kit::WString(L"TypeLib\\") + libid + L"\\1.0";
    kit::RegistryKey version;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, versionKey.c_str(), 0, KEY_READ, &version) == ERROR_FILE_NOT_FOUND)
        return S_OK;
    HRESULT hr = UnRegisterTypeLib(LIBID_ZRCollectionsLib, 1, 0, LOCALE_NEUTRAL, kModuleSysKind);
    // A version key left without its library entries is reported as a registry failure;
    // nothing of the library is registered then, so the leftover key goes and that is success.
    if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED) {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, versionKey.c_str());
        return S_OK;
    }
    return hr;
}

} // namespace collections::platform
