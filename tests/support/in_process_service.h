// A process that serves the catalogue without loading the module: in the multi-threaded
// apartment, with the class objects of the registration service and of the string
// collections registered in the process, and the bulk installation connected, so that the
// modules an installation loads reach the service through CoCreateInstance as they would in a
// host. The installation tests, the stress programs, the allocation-failure tests and the
// whole-service fuzz target use it.
#pragma once

#include "kit/com_ptr.h"
#include "kit/handles.h"

#include <ZRPluginBase.h>

#include <string>

namespace service_harness {

class InProcessService {
public:
    InProcessService();
    InProcessService(const InProcessService &) = delete;
    InProcessService &operator=(const InProcessService &) = delete;
    ~InProcessService();

    HRESULT Result() const { return m_hr; }

private:
    kit::Apartment m_apartment = kit::EnterApartment(COINIT_MULTITHREADED);
    DWORD m_cookies[3] = {};
    HRESULT m_hr = E_FAIL;
};

// A new service object, or an empty pointer with the failure in hr.
kit::ComPtr<IZRPBRegistration> NewService(HRESULT &hr);

// The registry form of a GUID made of two numbers: {AAAAAAAA-0000-4000-8000-BBBBBBBBBBBB}.
GUID NumberedGuid(uint32_t high, uint64_t low);
std::string GuidText(const GUID &guid);

} // namespace service_harness
