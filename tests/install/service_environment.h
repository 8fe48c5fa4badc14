// The installation tests' process: the in-process service of tests/support for the whole
// program (a gtest environment), and the tests' helpers for reaching it.
#pragma once

#include "kit/com_ptr.h"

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

} // namespace install_test
