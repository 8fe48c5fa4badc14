// What a validation found: one result per check and plugin, and the conversation in which the
// validation worker ("zrpb validate-worker", validate_worker_command.cpp) hands its results to
// "zrpb validate" through a file, one line a write, so that a worker that dies leaves every
// result before its end behind it:
//   "M<TAB>i"                                  module i (0-based, of the list) begins
//   "S<TAB>i<TAB>CHECK"                         a check of module i that calls the module begins
//   "R<TAB>i<TAB>CHECK<TAB>PLUGIN<TAB>STATUS<TAB>REASON"   a result (STATUS passed, failed or note)
//   "D<TAB>i"                                  module i's step is done (the worker installs every
//                                              module first and checks them afterwards)
//   "F<TAB>i"                                  module i is finished: all its results are in
#pragma once

#include "kit/handles.h"
#include "kit/platform.h"

#include <optional>
#include <string>
#include <vector>

namespace zrpb {

enum class ValidationStatus { Passed, Failed, Note };

struct ValidationResult {
    std::string check;
    std::string plugin; // a GUID text, or empty for a check of the module as a whole
    ValidationStatus status = ValidationStatus::Passed;
    std::string reason; // one line; empty for a pass
};

struct ModuleValidation {
    std::string path; // UTF-8
    std::vector<ValidationResult> results;
    bool Passed() const noexcept;
    // The names of the failed checks, each once, in the table's order.
    std::vector<std::string> FailedChecks() const;
};

const char *StatusText(ValidationStatus status);

struct ReportLine {
    char kind = 0; // 'M', 'S', 'R', 'D', 'F'
    size_t module = 0;
    std::string check;
    ValidationResult result;
};

std::string FormatReportLine(const ReportLine &line);
std::optional<ReportLine> ParseReportLine(const std::string &text);

// The worker's side.
class ReportWriter {
public:
    explicit ReportWriter(const kit::WString &file);
    void Write(const ReportLine &line);

private:
    kit::ScopedHandle<kit::FileHandleTraits> m_file;
};

// The parent's side: the whole lines that arrived since the last call.
class ReportReader {
public:
    explicit ReportReader(const kit::WString &file) : m_path(file) {}
    std::vector<ReportLine> ReadNew();

private:
    kit::WString m_path;
    kit::ScopedHandle<kit::FileHandleTraits> m_file;
    std::string m_partial;
};

} // namespace zrpb
