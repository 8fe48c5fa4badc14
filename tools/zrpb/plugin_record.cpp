#include "tools/zrpb/plugin_record.h"

#include "kit/text_conversion.h"
#include "store/catalogue_layout.h"

namespace zrpb {

namespace {

unsigned FoldAscii(unsigned unit) { return unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit; }

bool EqualFolded(const kit::WString &a, const kit::WString &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(static_cast<unsigned>(a[i])) != FoldAscii(static_cast<unsigned>(b[i]))) return false;
    return true;
}

} // namespace

const TextEntry *FindEntry(const std::vector<TextEntry> &table, std::string_view key)
{
    const kit::WString wanted = kit::FromUtf8(std::string(key));
    for (const TextEntry &entry : table)
        if (EqualFolded(entry.key, wanted)) return &entry;
    return nullptr;
}

kit::WString VisibleName(const std::vector<TextEntry> &visibleNames, std::string_view language)
{
    if (const TextEntry *entry = FindEntry(visibleNames, language)) return entry->text;
    return visibleNames.empty() ? kit::WString() : visibleNames.front().text;
}

bool HasSortOrder(const PluginRecord &plugin) { return FindEntry(plugin.properties, layout::SortOrderUtf8) != nullptr; }

} // namespace zrpb
