// zrpb watch [--timeout S]: one line per change of the catalogue file, as the catalogue object
// reports it (WaitForChange), with the categories whose plugin counts changed.
#include "tools/zrpb/catalogue_reader.h"
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>

namespace zrpb {

namespace {

// The longest single wait: the interface takes milliseconds as a 32-bit number.
constexpr LONG kLongestWaitMs = 3600 * 1000;

using Counts = std::map<kit::WString, size_t>;

Counts CountPlugins(IZRPBRegistration *service)
{
    Counts counts;
    for (CategorySummary &summary : ReadCategorySummaries(service)) counts[summary.category] = summary.pluginCount;
    return counts;
}

// "{CATEGORY} 2 -> 3" for each category whose count differs, a missing one counting 0.
std::string Differences(const Counts &before, const Counts &after)
{
    Counts all = before;
    all.insert(after.begin(), after.end());
    std::string text;
    for (const auto &[category, ignored] : all) {
        const auto was = before.find(category), is = after.find(category);
        const size_t from = was == before.end() ? 0 : was->second, to = is == after.end() ? 0 : is->second;
        if (from == to && (was == before.end()) == (is == after.end())) continue;
        text += "  " + kit::ToUtf8(category) + " " + std::to_string(from) + " -> " + std::to_string(to);
    }
    return text.empty() ? "  no plugin counts changed" : text;
}

std::string UtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

double TimeoutArgument(const ParsedCommand &arguments)
{
    const std::optional<std::string> text = arguments.Value("timeout");
    if (!text) return 0;
    char *end = nullptr;
    const double seconds = std::strtod(text->c_str(), &end);
    if (text->empty() || *end != 0 || !(seconds > 0) || seconds > 86400 * 365)
        ThrowUsage("--timeout \"" + *text + "\": expected a number of seconds above 0");
    return seconds;
}

int Run(const ParsedCommand &arguments)
{
    using Clock = std::chrono::steady_clock;
    const double timeout = TimeoutArgument(arguments);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    const kit::ComPtr<IZRPBCatalogue> catalogue = CreateCatalogue();
    kit::BString stamp;
    ThrowIfFailed(catalogue->GetChangeStamp(&stamp), "IZRPBCatalogue::GetChangeStamp");
    Counts counts = CountPlugins(service.Get());
    for (;;) {
        LONG wait = kLongestWaitMs;
        if (timeout > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return ExitSuccess;
            if (left < wait) wait = static_cast<LONG>(left);
        }
        VARIANT_BOOL changed = VARIANT_FALSE;
        ThrowIfFailed(catalogue->WaitForChange(stamp.Get(), wait, &changed), "IZRPBCatalogue::WaitForChange");
        if (changed == VARIANT_FALSE) continue;
        ThrowIfFailed(catalogue->GetChangeStamp(&stamp), "IZRPBCatalogue::GetChangeStamp");
        Counts now = CountPlugins(service.Get());
        WriteOut(UtcNow() + Differences(counts, now) + "\n");
        counts = std::move(now);
    }
}

} // namespace

const Command &WatchCommand()
{
    static const Command command{
        {"watch",
         "",
         "Prints a line for each change of the catalogue file.",
         {{"timeout", OptionKind::Value, "S", "stop after S seconds (default: never)"}},
         0,
         0,
         "Each line holds the time (UTC) and each category whose number of plugins changed, as\n"
         "\"{CATEGORY} BEFORE -> AFTER\". A change by a registration is seen once the new file is\n"
         "in place; one made by hand once the file has been left alone for a moment."},
        Run};
    return command;
}

} // namespace zrpb
