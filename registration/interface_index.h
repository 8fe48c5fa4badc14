// The plugins of one catalogue version by the interfaces they implement: for each interface,
// every plugin record that lists it, across all categories, in the order a query hands them
// out. Made once per version from the decoded categories and shared by every reader of that
// version (CSharedForms), so that a query neither decodes nor walks the catalogue again.
#pragma once

#include "registration/decoded_category.h"
#include "registration/guid_set.h"

#include <map>

struct InterfaceIndex {
    struct Entry {
        // The category's place among the root's keys; a query of one category keeps its own.
        size_t categoryPosition;
        // The record, which shares the ownership of its decoded category.
        boost::shared_ptr<const PluginRecord> record;
    };
    // For each interface: ascending by sort order, then by category in file order, then by
    // the category's own enumeration order. A plugin key listed twice in a category is listed
    // twice here too, as the category's enumeration lists it.
    std::map<GUID, std::vector<Entry>, GuidLess> byInterface;
    // The GUID of each category position, in file order.
    std::vector<GUID> categories;
};

// The index of the version that root (a root handle) shares, made at the first query of it;
// made afresh each time for a tree of a reader's own.
boost::shared_ptr<const InterfaceIndex> IndexInterfaces(const CXmlRegistry &root);

// The entries of index for iid within category (GUID_NULL: every category), in query order.
std::vector<boost::shared_ptr<const PluginRecord>> Implementing(const InterfaceIndex &index, REFIID iid,
                                                               REFGUID category);
