#include "tools/zrpb/install_report.h"

#include "tools/zrpb/text_columns.h"

namespace zrpb {

namespace {

constexpr std::string_view LoadStep = " LL";

// The steps after the load, cut off a line's end last step first.
constexpr std::string_view FreedStep = " FL";
constexpr std::string_view InstalledStep = " DLLI";
constexpr std::string_view EntryStep = " GPA";

bool CutSuffix(std::string &line, std::string_view suffix)
{
    if (line.size() < suffix.size() || line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    line.erase(line.size() - suffix.size());
    return true;
}

} // namespace

void TraceReader::Feed(std::string_view bytes)
{
    for (char c : bytes) {
        if (c == '\n') {
            EndLine();
            m_inLine = true;
            continue;
        }
        if (!m_inLine) continue;
        m_line += c;
        if (!m_announced && m_line.size() > LoadStep.size() &&
            m_line.compare(m_line.size() - LoadStep.size(), LoadStep.size(), LoadStep) == 0) {
            m_announced = true;
            if (onModuleTried) onModuleTried(m_line.substr(0, m_line.size() - LoadStep.size()));
        }
    }
}

void TraceReader::EndLine()
{
    if (!m_inLine) return;
    std::string line = std::move(m_line);
    m_line.clear();
    m_inLine = false;
    m_announced = false;
    ModuleReport report;
    const bool freed = CutSuffix(line, FreedStep);
    const bool installed = CutSuffix(line, InstalledStep);
    const bool entry = CutSuffix(line, EntryStep);
    if (!CutSuffix(line, LoadStep)) return; // not a line of the trace
    report.path = std::move(line);
    report.result = installed || entry ? ModuleResult::Called
                    : freed            ? ModuleResult::NoEntryPoint
                                       : ModuleResult::NotLoadable;
    m_modules.push_back(std::move(report));
}

void TraceReader::Finish() { EndLine(); }

// With a comma between each three digits: "1,000".
std::string CountText(size_t count)
{
    std::string digits = std::to_string(count);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string InstallSummary(const std::vector<ModuleReport> &modules, ModuleResult headline)
{
    struct Count {
        ModuleResult result;
        const char *label;
        size_t count = 0;
    };
    Count counts[] = {{ModuleResult::Called, "called"},
                      {ModuleResult::Installed, "installed"},
                      {ModuleResult::Unchanged, "unchanged"},
                      {ModuleResult::Quarantined, "quarantined"},
                      {ModuleResult::Untrusted, "untrusted"},
                      {ModuleResult::Failed, "failed"},
                      {ModuleResult::NoEntryPoint, "without DllInstall"},
                      {ModuleResult::NotLoadable, "not loadable"}};
    for (const ModuleReport &module : modules)
        for (Count &count : counts)
            if (count.result == module.result) ++count.count;
    // In process every module found is tried; the worker's count includes those it skipped.
    std::string text = CountText(modules.size()) + (modules.size() == 1 ? " module" : " modules") +
                       (headline == ModuleResult::Called ? " tried" : "");
    for (const Count &count : counts)
        if (count.result == headline) text += ": " + CountText(count.count) + " " + count.label;
    for (const Count &count : counts)
        if (count.result != headline && count.count > 0) text += ", " + CountText(count.count) + " " + count.label;
    return text + "\n";
}

void ProgressLine::Show(const std::string &text)
{
    const size_t length = CharacterCount(text);
    // Blanks over what is left of a longer line before; no terminal control codes needed.
    std::string line = "\r" + text;
    if (m_shown > length) line += std::string(m_shown - length, ' ') + "\r" + text;
    m_write(line);
    m_shown = length;
}

void ProgressLine::Clear()
{
    if (m_shown == 0) return;
    m_write("\r" + std::string(m_shown, ' ') + "\r");
    m_shown = 0;
}

} // namespace zrpb
