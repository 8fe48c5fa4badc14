#include "tools/zrpb/com_session.h"

#include "tools/zrpb/command_error.h"

namespace zrpb {

namespace {

const char NotRegisteredHint[] = "the catalogue's server is not registered: run \"zrpb server register\"";

} // namespace

ComApartment::ComApartment() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED))
{
    ThrowIfFailed(m_hr, "CoInitializeEx");
}

ComApartment::~ComApartment()
{
    if (SUCCEEDED(m_hr)) CoUninitialize();
}

kit::ComPtr<IZRPBRegistration> CreateRegistrationService()
{
    kit::ComPtr<IZRPBRegistration> service;
    const HRESULT hr = CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IZRPBRegistration, service.AsOut());
    const bool notRegistered = hr == REGDB_E_CLASSNOTREG || hr == CO_E_DLLNOTFOUND;
    ThrowIfFailed(hr, "CoCreateInstance(ZRPBRegistration)", notRegistered ? NotRegisteredHint : nullptr);
    return service;
}

} // namespace zrpb
