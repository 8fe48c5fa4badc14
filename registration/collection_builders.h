// The outside collection components through which a description hands out whole tables and
// its interface list. They are created per call, filled, and given to the caller; every
// failure of theirs is raised as CComException carrying its HRESULT.
#pragma once

#include "kit/com_ptr.h"
#include "registration/guid_set.h"
#include "registration/text_table.h"

#include <ZRCollections.h>

// A new ZRStringMap holding the entries of table in table order. The builder is the map.
kit::ComPtr<IZRStringMapBuilder> BuildStringMap(const CZRPBTextTable &table);

// A new ZRStringList of the GUID texts of interfaces, in set order.
kit::ComPtr<IZRStringList> BuildGuidTextList(const CZRPBGuidSet &interfaces);
