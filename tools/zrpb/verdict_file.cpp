/*
 * Keeps validation verdicts in a text file of one header line and one tab-separated line per
 * verdict. ReadVerdicts parses the file into a list, StoreVerdicts merges new verdicts into that
 * list and writes all of it again, and FindVerdict and VerdictText look one up and put it into
 * words. Print and ReadVerdicts must agree on the six fields and their order, and Unescape must
 * undo Escape exactly.
 */
#include "tools/zrpb/verdict_file.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/file_bytes.h"

#include "kit/text_conversion.h"

#include <cstdio>
#include <cstdlib>

namespace zrpb {

namespace {

const char Header[] = "ZRPluginBase module verdicts 1";

std::string Escape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        // The backslash itself must be doubled: written as it stands, C:\tools would come back
        // from Unescape with a tab after the colon.
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string Unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        // Any other character after a backslash stands for itself, which is also what turns a
        // doubled backslash into one.
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        fields.push_back(text.substr(start, at - start));
    fields.push_back(text.substr(start));
    return fields;
}

std::string Print(const std::vector<Verdict> &verdicts)
{
    std::string text = std::string(Header) + "\n";
    for (const Verdict &verdict : verdicts) {
        std::string checks;
        // Check names go in unescaped, so they must hold no comma, tab or line feed.
        for (const std::string &check : verdict.failedChecks) checks += (checks.empty() ? "" : ",") + check;
        text += "verdict\t" + Escape(verdict.path) + "\t" + std::to_string(verdict.level) + "\t" +
                std::to_string(verdict.when) + "\t" + (verdict.passed ? "passed" : "failed") + "\t" + checks + "\n";
    }
    return text;
}

} // namespace

kit::WString VerdictsPathOf(const kit::WString &cataloguePath) { return cataloguePath + kit::FromUtf8(".verdicts"); }

std::vector<Verdict> ReadVerdicts(const kit::WString &cataloguePath)
{
    std::vector<Verdict> verdicts;
    const std::optional<std::string> bytes = ReadFileBytes(VerdictsPathOf(cataloguePath));
    if (!bytes) return verdicts;
    const std::vector<std::string> lines = Split(*bytes, '\n');
    if (lines.empty() || lines[0] != Header) return verdicts;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Split(lines[i], '\t');
        // This also drops the empty piece that Split returns after the last line feed.
        if (fields.size() != 6 || fields[0] != "verdict") continue;
        Verdict verdict;
        verdict.path = Unescape(fields[1]);
        verdict.level = std::atoi(fields[2].c_str());
        verdict.when = std::strtoull(fields[3].c_str(), nullptr, 10);
        verdict.passed = fields[4] == "passed";
        // Split of an empty text gives one empty field, which would read as a failed check without
        // a name.
        if (!fields[5].empty()) verdict.failedChecks = Split(fields[5], ',');
        verdicts.push_back(std::move(verdict));
    }
    return verdicts;
}

void StoreVerdicts(const kit::WString &cataloguePath, const std::vector<Verdict> &verdicts)
{
    std::vector<Verdict> all = ReadVerdicts(cataloguePath);
    for (const Verdict &verdict : verdicts) {
        bool replaced = false;
        for (Verdict &kept : all)
            if (kept.path == verdict.path) {
                kept = verdict;
                replaced = true;
            }
        if (!replaced) all.push_back(verdict);
    }
    const kit::WString path = VerdictsPathOf(cataloguePath);
    // Written beside the target, so the move is a rename within one folder and a failed write
    // leaves the old verdicts in place.
    const kit::WString aside = path + kit::FromUtf8(".new");
    const std::string text = Print(all);
    FILE *file = _wfopen(aside.c_str(), kit::FromUtf8("wb").c_str());
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose writes out what is still buffered, so a full disk may show only here; the file must
    // also be closed before it is moved.
    if (file && std::fclose(file) != 0) ThrowRefused("cannot write the verdicts " + kit::ToUtf8(aside));
    if (!written || !MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        ThrowRefused("cannot write the verdicts " + kit::ToUtf8(path));
}

// The pointer goes into the caller's vector and holds only while that is not changed; null means
// no verdict. Paths are compared byte for byte.
const Verdict *FindVerdict(const std::vector<Verdict> &verdicts, const std::string &path)
{
    for (const Verdict &verdict : verdicts)
        if (verdict.path == path) return &verdict;
    return nullptr;
}

std::string VerdictText(const Verdict &verdict)
{
    std::string text = "level " + std::to_string(verdict.level) + (verdict.passed ? " passed" : " failed");
    for (size_t i = 0; i < verdict.failedChecks.size(); ++i) text += (i ? ", " : ": ") + verdict.failedChecks[i];
    return text;
}

} // namespace zrpb
