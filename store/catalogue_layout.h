// The catalogue's layout, spelled once: the elements and attributes of the file, and the keys
// and values of a plugin description. The store, the registration and the tool's checker all
// read these names from here, in UTF-8 for the file and in UTF-16 for the key handles.
#pragma once

#include "kit/platform.h"

namespace layout {

// The file: a root element, whatever its name (an empty file gets kRootElement), holding
// at most one container of each kind that counts (the first).
inline constexpr char kRootElement[] = "XMLRegistry";
inline constexpr char kKeysElement[] = "Keys";
inline constexpr char kKeyElement[] = "Key";
inline constexpr char kValuesElement[] = "Values";
inline constexpr char kValueElement[] = "Value";
inline constexpr char kIdAttribute[] = "Id";
inline constexpr char kContentAttribute[] = "Content";

// A description, below the key {category}/{plugin}.
#define ZRPB_LAYOUT_NAME(name, text)                                                                                   \
    inline constexpr char name##Utf8[] = text;                                                                         \
    inline constexpr WCHAR name[] = OLESTR(text);

// The texts, values of the plugin key.
ZRPB_LAYOUT_NAME(Company, "Company")
ZRPB_LAYOUT_NAME(Product, "Product")
ZRPB_LAYOUT_NAME(Copyright, "Copyright")
ZRPB_LAYOUT_NAME(Version, "Version")
// The tables and the interfaces, sub keys of the plugin key.
ZRPB_LAYOUT_NAME(VisibleNames, "Visible Names")
ZRPB_LAYOUT_NAME(Descriptions, "Descriptions")
ZRPB_LAYOUT_NAME(Properties, "Properties")
ZRPB_LAYOUT_NAME(Interfaces, "Interfaces")
// The property the enumeration sorts by.
ZRPB_LAYOUT_NAME(SortOrder, "SortOrder")

#undef ZRPB_LAYOUT_NAME

} // namespace layout
