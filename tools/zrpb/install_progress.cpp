#include "tools/zrpb/install_progress.h"

#include "tools/zrpb/console.h"
#include "tools/zrpb/process.h"

#include <cstdio>

namespace zrpb {

namespace {

constexpr std::chrono::milliseconds RedrawInterval{100};
constexpr std::chrono::seconds RateWindow{10};

// The first count characters of UTF-8 text, never cutting one in two.
std::string FirstCharacters(const std::string &text, size_t count)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters++ == count) return text.substr(0, i);
    }
    return text;
}

} // namespace

InstallProgress::InstallProgress(bool shown, size_t total)
    : m_line([](std::string_view text) { WriteOut(text); }), m_shown(shown), m_total(total),
      m_width(shown ? TerminalColumns() : 0)
{
}

InstallProgress::~InstallProgress() { m_line.Clear(); }

std::string InstallProgress::Text(size_t done, size_t total, double rate, const std::vector<std::string> &inFlight,
                                  unsigned width)
{
    // Without a total (the module's own search, in process) only the count.
    std::string text = "[" + std::to_string(done) + (total ? "/" + std::to_string(total) : std::string()) + "]";
    if (rate > 0) {
        char figures[64];
        std::snprintf(figures, sizeof figures, " %.0f/s, %.0f s left", rate, static_cast<double>(total - done) / rate);
        text += figures;
    }
    std::string paths;
    for (const std::string &path : inFlight) paths += (paths.empty() ? "" : " | ") + path;
    if (!paths.empty()) text += ": " + paths;
    // The last column stays free: a line that fills it wraps on many terminals.
    return width > 1 ? FirstCharacters(text, width - 1) : text;
}

void InstallProgress::Show(size_t done, const std::vector<std::string> &inFlight)
{
    if (!m_shown) return;
    const Clock::time_point now = Clock::now();
    if (now - m_lastDrawn < RedrawInterval) return;
    m_lastDrawn = now;
    m_samples.emplace_back(now, done);
    while (m_samples.size() > 2 && now - m_samples.front().first > RateWindow) m_samples.pop_front();
    double rate = 0;
    const double seconds = std::chrono::duration<double>(now - m_samples.front().first).count();
    if (seconds > 0.5 && done > m_samples.front().second)
        rate = static_cast<double>(done - m_samples.front().second) / seconds;
    m_line.Show(Text(done, m_total, rate, inFlight, m_width));
}

} // namespace zrpb
