// The bulk installation behind the service's IZRPBInstallationHelper faces. It is built on
// top of this subsystem (it registers plugins through service objects of its own), so the
// service cannot call it by name: the module hands it over at start-up.
#pragma once

#include "kit/platform.h"

// Runs with the service object's lock held; the arguments are the methods' own.
using PluginInstallationRunner = HRESULT (*)(BSTR folder, BSTR extension, VARIANT_BOOL recurse, LONG traceFlags);

// Until one is set the helper faces answer E_NOTIMPL. Null takes it away again.
void SetPluginInstallationRunner(PluginInstallationRunner runner) noexcept;
PluginInstallationRunner GetPluginInstallationRunner() noexcept;
