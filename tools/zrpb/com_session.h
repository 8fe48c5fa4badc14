// The tool's COM side: the apartment of the main thread and the two objects the tool creates,
// the registration service and the catalogue.
#pragma once

#include "kit/com_ptr.h"
#include "kit/handles.h"

#include <ZRPluginBase.h>

namespace zrpb {

// The multi-threaded apartment for the tool's lifetime: the service is free-threaded, so the
// tool talks to it directly, without proxies.
class ComApartment {
public:
    ComApartment();

private:
    kit::Apartment m_apartment;
};

// The registration service through COM activation; a failure names the cure when the
// server is not registered.
kit::ComPtr<IZRPBRegistration> CreateRegistrationService();
// The catalogue object (queries by interface, change stamps) the same way.
kit::ComPtr<IZRPBCatalogue> CreateCatalogue();

// The service's installation of single modules, which also collects a batch of commits and
// removals into one write of the catalogue.
kit::ComPtr<IZRPBModuleInstallation> ModuleInstallationOf(const kit::ComPtr<IZRPBRegistration> &service);

} // namespace zrpb
