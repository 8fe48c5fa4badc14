// PluginRecord: one plugin's description as the catalogue holds it, decoded: the texts, the
// tables, the interfaces and the sort order. Description objects show a record; the records
// of an enumeration are shared, immutable, by every object handed out for them.
#pragma once

#include "registration/guid_set.h"
#include "registration/record_text.h"
#include "registration/text_table.h"
#include "store/catalogue_layout.h"
#include "store/xml_registry.h"

struct PluginRecord {
    GUID plugin = GUID_NULL;
    GUID category = GUID_NULL;
    RecordText company;
    RecordText product;
    RecordText copyright;
    RecordText version;
    CZRPBTextTable visibleNames;
    CZRPBTextTable descriptions;
    CZRPBTextTable properties;
    CZRPBGuidSet interfaces;
    // The "SortOrder" property read as a number; UnsortedOrder without one. Kept in step with
    // properties by whoever changes them (RefreshSortOrder).
    LONG sortOrder;

    PluginRecord() noexcept;
    void RefreshSortOrder();
};

// The four texts, with the names of their values, in the order the catalogue stores them.
struct RecordTextField {
    const WCHAR *name;
    RecordText PluginRecord::*field;
};
inline constexpr RecordTextField kRecordTexts[] = {
    {layout::Company, &PluginRecord::company},
    {layout::Product, &PluginRecord::product},
    {layout::Copyright, &PluginRecord::copyright},
    {layout::Version, &PluginRecord::version},
};

// Reads the description below key without changing anything. Absent parts read as empty
// (the texts as empty, not null, BSTRs), as does everything below an unbound key. A table
// value that appears twice reads the first value's text both times, as the store finds it;
// the table keeps one entry.
void DecodePluginRecord(const CXmlRegistry &key, PluginRecord &record);
