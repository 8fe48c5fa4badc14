#include "registration/interface_index.h"

#include "registration/sort_order.h"
#include "store/shared_forms.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <unordered_set>

namespace {

boost::shared_ptr<const InterfaceIndex> Index(const CXmlRegistry &root)
{
    auto index = boost::make_shared<InterfaceIndex>();
    // SubKeys binds a category listed twice to its first key: it is indexed once.
    std::unordered_set<const TiXmlElement *> seen;
    for (const CXmlSubKey &subKey : root.SubKeys()) {
        GUID category;
        if (FAILED(CLSIDFromString(subKey.name.c_str(), &category))) continue;
        if (!seen.insert(subKey.key.Element()).second) continue;
        const size_t position = index->categories.size();
        index->categories.push_back(category);
        const boost::shared_ptr<const DecodedCategory> decoded = DecodeCategory(category, subKey.key);
        for (size_t i = 0; i < decoded->order.size(); ++i) {
            const PluginRecord &record = decoded->records[decoded->order[i]];
            for (const GUID &iid : record.interfaces)
                index->byInterface[iid].push_back({position, RecordAt(decoded, i)});
        }
    }
    // Each list holds its categories in file order and each category's plugins in enumeration
    // order already; a stable sort by sort order keeps both within one order.
    for (auto &[iid, entries] : index->byInterface)
        std::stable_sort(entries.begin(), entries.end(), [](const InterfaceIndex::Entry &a, const InterfaceIndex::Entry &b) {
            return SortsBefore(a.record->sortOrder, b.record->sortOrder);
        });
    return index;
}

} // namespace

boost::shared_ptr<const InterfaceIndex> IndexInterfaces(const CXmlRegistry &root)
{
    CSharedForms *forms = root.SharedForms();
    const TiXmlElement *element = root.Element();
    if (!forms || !element) return Index(root);
    return forms->Get<InterfaceIndex>(element, [&] { return Index(root); });
}

std::vector<boost::shared_ptr<const PluginRecord>> Implementing(const InterfaceIndex &index, REFIID iid,
                                                               REFGUID category)
{
    std::vector<boost::shared_ptr<const PluginRecord>> found;
    const auto listed = index.byInterface.find(iid);
    if (listed == index.byInterface.end()) return found;
    const bool everyCategory = IsEqualGUID(category, GUID_NULL);
    found.reserve(listed->second.size());
    for (const InterfaceIndex::Entry &entry : listed->second)
        if (everyCategory || IsEqualGUID(index.categories[entry.categoryPosition], category))
            found.push_back(entry.record);
    return found;
}
