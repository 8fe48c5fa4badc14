// zrpb watch [--timeout S]: one line per change of the catalogue file, as the catalogue object
// reports it (WaitForChange), with the categories whose plugin counts changed. When the
// catalogue's folder gives this process no change notification, the object looks at the file
// on its own instead, and the tool says so first: a person then knows why a change comes late.
#include "tools/zrpb/catalogue_reader.h"
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/hresult_text.h"
#include "tools/zrpb/interrupt.h"
#include "tools/zrpb/tool_paths.h"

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
// The longest --timeout, a year.
constexpr double kLongestTimeoutS = 86400.0 * 365;
// How often the catalogue object looks at a file it gets no notification for (README, "Hosts
// that stay up").
constexpr const char *kLookInterval = "0.5 s";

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
    if (text->empty() || *end != 0 || !(seconds > 0))
        ThrowUsage("--timeout \"" + *text + "\": expected a number of seconds above 0");
    if (seconds > kLongestTimeoutS)
        ThrowUsage("--timeout \"" + *text + "\": at most 31536000 seconds (a year)");
    return seconds;
}

kit::WString FolderOf(const kit::WString &path)
{
    const size_t slash = path.find_last_of(kit::WString{WCHAR('/'), WCHAR('\\')});
    return slash == kit::WString::npos ? kit::WString{WCHAR('.')} : path.substr(0, slash ? slash : 1);
}

// Whether this process gets a change notification for the catalogue's folder, as the
// catalogue object asks for one; if not, a line that says so and why.
void SayWhenLooking(const kit::WString &catalogue)
{
    const kit::WString folder = FolderOf(catalogue);
    const HANDLE notification = FindFirstChangeNotificationW(
        folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (notification != INVALID_HANDLE_VALUE && notification != nullptr) {
        FindCloseChangeNotification(notification);
        return;
    }
    const HRESULT why = HRESULT_FROM_WIN32(GetLastError());
    WriteError("zrpb watch: no change notification for " + kit::ToUtf8(folder) + " (" + HresultText(why) +
               "): looking at the catalogue every " + kLookInterval + " instead\n");
}

int Run(const ParsedCommand &arguments)
{
    using Clock = std::chrono::steady_clock;
    const double timeout = TimeoutArgument(arguments);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    EndWithStatusOnInterrupt();
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    const kit::ComPtr<IZRPBCatalogue> catalogue = CreateCatalogue();
    SayWhenLooking(ServerCatalogue());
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
         {{"timeout", OptionKind::Value, "S", "stop after S seconds, at most a year (default: never)"}},
         0,
         0,
         "Each line holds the time (UTC) and each category whose number of plugins changed, as\n"
         "\"{CATEGORY} BEFORE -> AFTER\". A change by a registration is seen once the new file is\n"
         "in place; one made by hand once the file has been left alone for a moment. Where the\n"
         "catalogue's folder gives no change notification (too many watches for this user, some\n"
         "network shares, a folder that is not there), a line on standard error says so, and\n"
         "the catalogue is looked at every 0.5 s instead. Ctrl-C ends the watch with status 130."},
        Run};
    return command;
}

} // namespace zrpb
