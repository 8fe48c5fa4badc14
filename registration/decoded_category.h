// The decoded form of one category of one catalogue version: its plugin records, decoded
// once and already in enumeration order. Readers of the version share it (CSharedForms), so an
// enumeration hands out description objects over these records instead of decoding XML.
#pragma once

#include "registration/plugin_record.h"

#include <boost/shared_ptr.hpp>

#include <vector>

struct DecodedCategory {
    // One record per distinct plugin key, in the order the enumeration first lists them; their
    // four texts are views of texts, which holds them in the same order.
    std::vector<PluginRecord> records;
    std::vector<OLECHAR> texts;
    // The enumeration: indexes into records, ascending by sort order and, within one order,
    // in document order. A duplicated plugin key appears once for each time it is listed,
    // with the record of the first key of that name.
    std::vector<size_t> order;
};

// The decoded form of the plugins below categoryKey (the key of category, possibly unbound),
// shared with every reader of the same version when the key's document still shares one.
// Entries whose names are not GUIDs are left out.
boost::shared_ptr<const DecodedCategory> DecodeCategory(REFGUID category, const CXmlRegistry &categoryKey);

// The record at position index of the enumeration, sharing the ownership of the whole.
boost::shared_ptr<const PluginRecord> RecordAt(const boost::shared_ptr<const DecodedCategory> &decoded, size_t index);
