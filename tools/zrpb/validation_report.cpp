/*
 * Turns report lines into tab-separated text and back, and moves them through a file that one
 * process writes while another polls it. ReportWriter sends each line off as it comes;
 * ReportReader gathers the new bytes, cuts them at line feeds and parses the whole lines.
 * Formatting and parsing share the status table and the order of fields, so the two must change
 * together.
 */
#include "tools/zrpb/validation_report.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/validation_checks.h"

#include "kit/text_conversion.h"

#include <algorithm>
#include <cstdlib>

namespace zrpb {

namespace {

// Writer and reader have the report open at the same time, so each open must permit the other's
// access; without FILE_SHARE_WRITE the reader's open would fail.
constexpr DWORD SharedAccess = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

kit::ScopedHandle<kit::FileHandleTraits> Open(const kit::WString &file, DWORD access, DWORD disposition)
{
    return kit::ScopedHandle<kit::FileHandleTraits>(
        CreateFileW(file.c_str(), access, SharedAccess, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A field holds neither the separator nor a line end.
std::string Field(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

std::vector<std::string> Split(const std::string &text)
{
    // Empty fields are kept, since a result may have no plugin or reason: "R\t0\tload\t\tpassed\t"
    // gives six fields, the fourth and the last empty.
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(text.substr(start, tab - start));
    fields.push_back(text.substr(start));
    return fields;
}

const struct {
    ValidationStatus status;
    const char *text;
} StatusTexts[] = {{ValidationStatus::Passed, "passed"}, {ValidationStatus::Failed, "failed"}, {ValidationStatus::Note, "note"}};

} // namespace

bool ModuleValidation::Passed() const noexcept
{
    // Notes do not count against a module, and one without results passes.
    return std::none_of(results.begin(), results.end(),
                        [](const ValidationResult &result) { return result.status == ValidationStatus::Failed; });
}

std::vector<std::string> ModuleValidation::FailedChecks() const
{
    std::vector<std::string> failed;
    // Walking the table rather than the results gives the order: failures of B, A and B again come
    // out as A, B when the table has A first.
    for (const ValidationCheck &check : ValidationChecks())
        for (const ValidationResult &result : results)
            if (result.status == ValidationStatus::Failed && result.check == check.name) {
                failed.emplace_back(check.name);
                break;
            }
    // A check the table does not hold (the worker's own end) comes last.
    for (const ValidationResult &result : results)
        if (result.status == ValidationStatus::Failed && !FindValidationCheck(result.check) &&
            std::find(failed.begin(), failed.end(), result.check) == failed.end())
            failed.push_back(result.check);
    return failed;
}

const char *StatusText(ValidationStatus status)
{
    for (const auto &entry : StatusTexts)
        if (entry.status == status) return entry.text;
    return "";
}

std::string FormatReportLine(const ReportLine &line)
{
    std::string text = std::string(1, line.kind) + "\t" + std::to_string(line.module);
    if (line.kind == 'S') text += "\t" + Field(line.check);
    if (line.kind == 'R')
        text += "\t" + Field(line.result.check) + "\t" + Field(line.result.plugin) + "\t" + StatusText(line.result.status) +
                "\t" + Field(line.result.reason);
    return text + "\n";
}

std::optional<ReportLine> ParseReportLine(const std::string &text)
{
    const std::vector<std::string> fields = Split(text);
    if (fields.size() < 2 || fields[0].size() != 1) return std::nullopt;
    ReportLine line;
    line.kind = fields[0][0];
    line.module = static_cast<size_t>(std::strtoull(fields[1].c_str(), nullptr, 10));
    switch (line.kind) {
    case 'M':
    case 'D':
    case 'F':
        return fields.size() == 2 ? std::optional<ReportLine>(line) : std::nullopt;
    case 'S':
        if (fields.size() != 3) return std::nullopt;
        line.check = fields[2];
        return line;
    case 'R':
        if (fields.size() != 6) return std::nullopt;
        line.result.check = fields[2];
        line.result.plugin = fields[3];
        line.result.reason = fields[5];
        for (const auto &entry : StatusTexts)
            if (fields[4] == entry.text) {
                line.result.status = entry.status;
                return line;
            }
        // A result with an unknown status is dropped rather than left with the default, which is
        // Passed.
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

ReportWriter::ReportWriter(const kit::WString &file) : m_file(Open(file, GENERIC_WRITE, CREATE_ALWAYS))
{
    if (!m_file.IsValid()) ThrowRefused("cannot write the validation's report " + kit::ToUtf8(file));
}

void ReportWriter::Write(const ReportLine &line)
{
    const std::string bytes = FormatReportLine(line);
    DWORD written = 0;
    // Each line goes to the system in one call, with no buffer in the process that a crash could
    // lose. A short write counts as a failure.
    if (!WriteFile(m_file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        ThrowRefused("cannot write the validation's report");
}

std::vector<ReportLine> ReportReader::ReadNew()
{
    std::vector<ReportLine> lines;
    // The worker creates the file, so early polls may come before it exists; the next call then
    // tries again.
    if (!m_file.IsValid()) m_file = Open(m_path, GENERIC_READ, OPEN_EXISTING);
    if (!m_file.IsValid()) return lines;
    char buffer[16384];
    DWORD count = 0;
    // The handle stays open between calls and its position moves on with each read, so only new
    // bytes come. A short read means the present end was reached.
    while (ReadFile(m_file.Get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
        m_partial.append(buffer, count);
        if (count < sizeof buffer) break;
    }
    size_t start = 0;
    for (size_t end; (end = m_partial.find('\n', start)) != std::string::npos; start = end + 1)
        if (std::optional<ReportLine> line = ParseReportLine(m_partial.substr(start, end - start))) lines.push_back(*line);
    // A tail without a line feed waits for its rest: after "M\t0\nS\t0\tlo" the M line is returned
    // and "S\t0\tlo" stays until "ad\n" arrives.
    m_partial.erase(0, start);
    return lines;
}

} // namespace zrpb
