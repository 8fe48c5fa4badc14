// The installation tests' process: in the multi-threaded apartment, with the bulk
// installation connected to the registration service and the service's class object
// registered in the process, so that the modules an installation loads reach the service
// through CoCreateInstance as they would in a host.
#pragma once

#include "kit/com_ptr.h"
#include "kit/handles.h"

#include <ZRPluginBase.h>

#include <string>
#include <vector>

namespace install_test {

// A new service object, as its class object makes one.
kit::ComPtr<IZRPBRegistration> NewService();
kit::ComPtr<IZRPBInstallationHelperEx> NewInstallationHelper();

// The registry text of a GUID, as UTF-8.
std::string GuidText(REFGUID guid);
// The items of an enumeration of category, in its order.
std::vector<kit::ComPtr<IZRPBPluginInfo>> Enumerate(REFGUID category);
// Their plugin CLSIDs, as GuidText.
std::vector<std::string> PluginsOf(REFGUID category);

// Registers the class object and connects the installation for the life of the holder.
class ServiceInProcess {
public:
    ServiceInProcess();
    ServiceInProcess(const ServiceInProcess &) = delete;
    ServiceInProcess &operator=(const ServiceInProcess &) = delete;
    ~ServiceInProcess();

    HRESULT Result() const { return m_hr; }

private:
    kit::Apartment m_apartment = kit::EnterApartment(COINIT_MULTITHREADED);
    DWORD m_cookie = 0;
    HRESULT m_hr = E_FAIL;
};

} // namespace install_test
