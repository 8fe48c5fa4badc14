#include "tools/zrpb/catalogue_reader.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/guid_text.h"

#include "store/catalogue_layout.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

#include <ZRCollections.h>

namespace zrpb {

namespace {

using kit::BString;
using kit::ComPtr;
using kit::WString;

// The tables and the interface list come as objects of the collections module.
const char CollectionsHint[] = "the string collections are not registered: run \"zrpb server register\"";

const char *HintFor(HRESULT hr) { return hr == REGDB_E_CLASSNOTREG ? CollectionsHint : nullptr; }

// Calls a text getter and returns its text (empty for a null BSTR).
template <class Getter>
WString ReadText(Getter getter, const char *operation)
{
    BString text;
    ThrowIfFailed(getter(&text), operation);
    return text.Text();
}

std::vector<TextEntry> ReadMap(IZRStringMap *map)
{
    LONG count = 0;
    ThrowIfFailed(map->GetCount(&count), "IZRStringMap::GetCount");
    std::vector<TextEntry> entries;
    for (LONG i = 0; i < count; ++i) {
        BString key;
        ThrowIfFailed(map->GetKey(i, &key), "IZRStringMap::GetKey");
        BString value;
        ThrowIfFailed(map->GetValue(key.Get(), &value), "IZRStringMap::GetValue");
        entries.push_back({key.Text(), value.Text()});
    }
    return entries;
}

template <class Getter>
std::vector<TextEntry> ReadTable(Getter getter, const char *operation)
{
    ComPtr<IZRStringMap> map;
    const HRESULT hr = getter(&map);
    ThrowIfFailed(hr, operation, HintFor(hr));
    if (!map) ThrowCallFailure(operation, E_POINTER);
    return ReadMap(map.Get());
}

std::vector<WString> ReadInterfaces(IZRPBPluginInfo *info)
{
    ComPtr<IZRStringList> list;
    const HRESULT hr = info->GetInterfaces(&list);
    ThrowIfFailed(hr, "IZRPBPluginInfo::GetInterfaces", HintFor(hr));
    if (!list) ThrowCallFailure("IZRPBPluginInfo::GetInterfaces", E_POINTER);
    LONG count = 0;
    ThrowIfFailed(list->GetCount(&count), "IZRStringList::GetCount");
    std::vector<WString> items;
    for (LONG i = 0; i < count; ++i) {
        BString item;
        ThrowIfFailed(list->GetItem(i, &item), "IZRStringList::GetItem");
        items.push_back(item.Text());
    }
    return items;
}

ListedPlugin ReadListed(IZRPBPluginInfo *info, const BString &languageKey, std::string_view language);

// Every item of an enumerator, in its order.
std::vector<ComPtr<IZRPBPluginInfo>> Items(IZRPBPluginInfoEnumerator *enumerator)
{
    std::vector<ComPtr<IZRPBPluginInfo>> items;
    for (;;) {
        VARIANT_BOOL more = VARIANT_FALSE;
        ThrowIfFailed(enumerator->MoveNext(&more), "IZRPBPluginInfoEnumerator::MoveNext");
        if (more == VARIANT_FALSE) break;
        ComPtr<IZRPBPluginInfo> item;
        ThrowIfFailed(enumerator->GetCurrent(&item), "IZRPBPluginInfoEnumerator::GetCurrent");
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<ComPtr<IZRPBPluginInfo>> Enumerate(IZRPBRegistration *service, REFGUID category)
{
    ComPtr<IZRPBPluginInfoEnumerator> enumerator;
    ThrowIfFailed(service->EnumeratePlugins(category, &enumerator), "IZRPBRegistration::EnumeratePlugins");
    return Items(enumerator.Get());
}

std::vector<ComPtr<IZRPBPluginInfo>> Implementing(IZRPBCatalogue *catalogue, REFIID iid, REFGUID category)
{
    ComPtr<IZRPBPluginInfoEnumerator> enumerator;
    ThrowIfFailed(catalogue->FindImplementing(iid, category, &enumerator), "IZRPBCatalogue::FindImplementing");
    return Items(enumerator.Get());
}

std::vector<ListedPlugin> Listed(const std::vector<ComPtr<IZRPBPluginInfo>> &items, std::string_view language)
{
    const BString languageKey(kit::FromUtf8(std::string(language)));
    std::vector<ListedPlugin> lines;
    for (const ComPtr<IZRPBPluginInfo> &item : items) lines.push_back(ReadListed(item.Get(), languageKey, language));
    return lines;
}

std::vector<PluginRecord> Records(const std::vector<ComPtr<IZRPBPluginInfo>> &items)
{
    std::vector<PluginRecord> plugins;
    for (const ComPtr<IZRPBPluginInfo> &item : items) plugins.push_back(ReadPlugin(item.Get()));
    return plugins;
}

// A listing's line. Each of the tables is a collection object to be made; most plugins need
// neither: a name found in the language asked for is the one VisibleName would choose from
// the whole table, and a sort order other than UnsortedOrder comes from a "SortOrder" property.
// An empty name (missing, or stored empty) and UnsortedOrder are settled by the tables.
ListedPlugin ReadListed(IZRPBPluginInfo *info, const BString &languageKey, std::string_view language)
{
    ListedPlugin line;
    line.plugin = ReadText([&](BSTR *s) { return info->GetPluginClsidStr(s); }, "IZRPBPluginInfo::GetPluginClsidStr");
    line.company = ReadText([&](BSTR *s) { return info->GetCompany(s); }, "IZRPBPluginInfo::GetCompany");
    line.version = ReadText([&](BSTR *s) { return info->GetVersion(s); }, "IZRPBPluginInfo::GetVersion");
    line.name = ReadText([&](BSTR *s) { return info->GetVisibleName(languageKey.Get(), s); },
                         "IZRPBPluginInfo::GetVisibleName");
    if (line.name.empty())
        line.name = VisibleName(ReadTable([&](IZRStringMap **m) { return info->GetVisibleNames(m); },
                                          "IZRPBPluginInfo::GetVisibleNames"),
                                language);
    ThrowIfFailed(info->GetSortOrder(&line.sortOrder), "IZRPBPluginInfo::GetSortOrder");
    line.hasSortOrder = line.sortOrder != UnsortedOrder ||
                        FindEntry(ReadTable([&](IZRStringMap **m) { return info->GetProperties(m); },
                                            "IZRPBPluginInfo::GetProperties"),
                                  layout::SortOrderUtf8) != nullptr;
    return line;
}

} // namespace

PluginRecord ReadPlugin(IZRPBPluginInfo *info)
{
    PluginRecord record;
    record.plugin = ReadText([&](BSTR *s) { return info->GetPluginClsidStr(s); }, "IZRPBPluginInfo::GetPluginClsidStr");
    record.category = ReadText([&](BSTR *s) { return info->GetCategoryStr(s); }, "IZRPBPluginInfo::GetCategoryStr");
    record.company = ReadText([&](BSTR *s) { return info->GetCompany(s); }, "IZRPBPluginInfo::GetCompany");
    record.product = ReadText([&](BSTR *s) { return info->GetProduct(s); }, "IZRPBPluginInfo::GetProduct");
    record.copyright = ReadText([&](BSTR *s) { return info->GetCopyright(s); }, "IZRPBPluginInfo::GetCopyright");
    record.version = ReadText([&](BSTR *s) { return info->GetVersion(s); }, "IZRPBPluginInfo::GetVersion");
    record.visibleNames = ReadTable([&](IZRStringMap **m) { return info->GetVisibleNames(m); },
                                    "IZRPBPluginInfo::GetVisibleNames");
    record.descriptions = ReadTable([&](IZRStringMap **m) { return info->GetDescriptions(m); },
                                    "IZRPBPluginInfo::GetDescriptions");
    record.properties = ReadTable([&](IZRStringMap **m) { return info->GetProperties(m); },
                                  "IZRPBPluginInfo::GetProperties");
    record.interfaces = ReadInterfaces(info);
    ThrowIfFailed(info->GetSortOrder(&record.sortOrder), "IZRPBPluginInfo::GetSortOrder");
    return record;
}

std::vector<WString> ReadCategories(IZRPBRegistration *service)
{
    // The null category makes the enumeration list the top-level keys, the categories, each
    // as an item whose plugin CLSID is the category's GUID.
    std::vector<WString> categories;
    for (const ComPtr<IZRPBPluginInfo> &item : Enumerate(service, GUID_NULL))
        categories.push_back(ReadText([&](BSTR *s) { return item->GetPluginClsidStr(s); },
                                      "IZRPBPluginInfo::GetPluginClsidStr"));
    return categories;
}

std::vector<CategorySummary> ReadCategorySummaries(IZRPBRegistration *service)
{
    std::vector<CategorySummary> summaries;
    for (WString &category : ReadCategories(service)) {
        GUID guid;
        ThrowIfFailed(ParseGuid(kit::ToUtf8(category), guid), "CLSIDFromString");
        const size_t count = Enumerate(service, guid).size();
        summaries.push_back({std::move(category), count});
    }
    return summaries;
}

std::vector<PluginRecord> ReadPlugins(IZRPBRegistration *service, REFGUID category)
{
    return Records(Enumerate(service, category));
}

std::vector<ListedPlugin> ReadListing(IZRPBRegistration *service, REFGUID category, std::string_view language)
{
    return Listed(Enumerate(service, category), language);
}

std::vector<PluginRecord> ReadImplementing(IZRPBCatalogue *catalogue, REFIID iid, REFGUID category)
{
    return Records(Implementing(catalogue, iid, category));
}

std::vector<ListedPlugin> ReadImplementingListing(IZRPBCatalogue *catalogue, REFIID iid, REFGUID category,
                                                  std::string_view language)
{
    return Listed(Implementing(catalogue, iid, category), language);
}

} // namespace zrpb
