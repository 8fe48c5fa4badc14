// A host program that runs one bulk installation through the registration service and
// reports its result on standard error, so that standard output carries nothing but the
// installation's own trace.
// Usage: install_host FOLDER EXTENSION RECURSE TRACEFLAGS [CATALOGUE], where "null" stands
// for a null text and "empty" for an empty one. With CATALOGUE, that file is the catalogue and
// the service's class object is registered in the process, so that modules that describe
// themselves reach it, and the result line also tells how long the installation took and
// how many times it wrote the catalogue (for scripts/bench.sh).
#include "install/plugin_installation.h"
#include "kit/bstr.h"
#include "kit/class_factory.h"
#include "kit/com_object.h"
#include "kit/com_ptr.h"
#include "kit/handles.h"
#include "kit/text_conversion.h"
#include "registration/installation_runner.h"
#include "registration/registration_service.h"
#include "store/catalogue_file.h"
#include "store/registry_location.h"

#include <chrono>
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

HRESULT Install(char **argv)
{
    const kit::BString folder = Argument(argv[1]);
    const kit::BString extension = Argument(argv[2]);
    const VARIANT_BOOL recurse = std::atoi(argv[3]) ? VARIANT_TRUE : VARIANT_FALSE;
    const LONG traceFlags = std::atol(argv[4]);

    CComObject<CZRPBRegistration> *object = nullptr;
    HRESULT hr = CComObject<CZRPBRegistration>::CreateInstance(&object);
    if (FAILED(hr)) return hr;
    const kit::ComPtr<IZRPBRegistration> service(object);
    kit::ComPtr<IZRPBInstallationHelperEx> helper;
    hr = service.QueryInterface(IID_IZRPBInstallationHelperEx, helper);
    if (FAILED(hr)) return hr;
    return helper->InstallPluginsEx(folder.Get(), extension.Get(), recurse, traceFlags);
}

// For the life of the process, which ends right after the installation.
HRESULT RegisterService()
{
    CComObject<CComClassFactory> *factory = nullptr;
    HRESULT hr =
        kit::CreateObject(reinterpret_cast<void *>(&CZRPBRegistration::CreatorClass::CreateInstance), &factory);
    if (FAILED(hr)) return hr;
    const kit::ComPtr<IClassFactory> held(factory);
    DWORD cookie = 0;
    return CoRegisterClassObject(CLSID_ZRPBRegistration, held.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                 &cookie);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: install_host FOLDER EXTENSION RECURSE TRACEFLAGS [CATALOGUE]\n");
        return 2;
    }
    const kit::Apartment apartment = kit::EnterApartment(COINIT_MULTITHREADED);
    SetPluginInstallationRunner(install::RunPluginInstallation);
    HRESULT hr = E_UNEXPECTED;
    double seconds = 0;
    unsigned long writes = 0;
    try {
        if (argc == 6) SetRegistryPathForTesting(kit::FromUtf8(argv[5]));
        hr = argc == 6 ? RegisterService() : S_OK;
        const auto started = std::chrono::steady_clock::now();
        const unsigned long writesBefore = CatalogueReplacementsForTesting();
        if (SUCCEEDED(hr)) hr = Install(argv);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        writes = CatalogueReplacementsForTesting() - writesBefore;
    } catch (...) {
        // Only a failed copy of an argument can get here.
        hr = E_OUTOFMEMORY;
    }
    if (argc == 6)
        std::fprintf(stderr, "0x%08X seconds=%.3f writes=%lu\n", static_cast<unsigned>(hr), seconds, writes);
    else
        std::fprintf(stderr, "0x%08X\n", static_cast<unsigned>(hr));
    return 0;
}
