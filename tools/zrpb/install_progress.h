// The line that shows an installation with workers on a terminal:
//   "[120/10000] 250/s, 40 s left: PATH | PATH"
// done of total, the modules per second and the time left from the recent rate (the last ten
// seconds or so, which a run that slows down as it goes follows), and the modules in flight,
// one for each worker; cut to the terminal's width. It is redrawn at most ten times a second,
// since a terminal (a console under Wine above all) is slow to write to.
#pragma once

#include "tools/zrpb/install_report.h"

#include <chrono>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace zrpb {

class InstallProgress {
public:
    InstallProgress(bool shown, size_t total);
    ~InstallProgress();
    InstallProgress(const InstallProgress &) = delete;
    InstallProgress &operator=(const InstallProgress &) = delete;

    void Show(size_t done, const std::vector<std::string> &inFlight);

    // The line's text for a width (0: no limit), for the figures given; total 0 for none known.
    static std::string Text(size_t done, size_t total, double rate, const std::vector<std::string> &inFlight, unsigned width);

private:
    using Clock = std::chrono::steady_clock;

    ProgressLine m_line;
    bool m_shown;
    size_t m_total;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_lastDrawn{};
    std::deque<std::pair<Clock::time_point, size_t>> m_samples;
    unsigned m_width = 0;
};

} // namespace zrpb
