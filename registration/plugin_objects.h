// The two ways the registration service comes by a description object: opened from the
// catalogue for a (plugin, category) pair, or made a view of a decoded record.
#pragma once

#include "kit/com_object.h"
#include "kit/com_ptr.h"
#include "registration/plugin_registration.h"

using CZRPBPluginObject = CComObject<CZRPBPluginRegistration>;

// Creates a description object and loads it from the plugin key of (plugin, category), read
// with read access; a pair without a description gives an empty object. On failure object is
// null and the created object is gone.
HRESULT OpenPluginObject(REFCLSID plugin, REFGUID category, bool readOnly, kit::ComPtr<CZRPBPluginObject> &object);

// A read-only description object showing record, which it shares.
HRESULT ShowPluginObject(boost::shared_ptr<const PluginRecord> record, kit::ComPtr<CZRPBPluginObject> &object);
