#include "tools/zrpb/validation_output.h"

#include "tools/zrpb/json_writer.h"
#include "tools/zrpb/validation_checks.h"

#include <tinyxml.h>

namespace zrpb {

namespace {

int LevelOf(const ValidationResult &result)
{
    const ValidationCheck *check = FindValidationCheck(result.check);
    return check ? check->level : 1;
}

std::string CaseName(const ValidationResult &result)
{
    return result.plugin.empty() ? result.check : result.check + " " + result.plugin;
}

size_t Count(const ModuleValidation &module, ValidationStatus status)
{
    size_t count = 0;
    for (const ValidationResult &result : module.results) count += result.status == status;
    return count;
}

} // namespace

std::string ValidationText(const std::vector<ModuleValidation> &modules, int level)
{
    std::string text;
    size_t passed = 0;
    for (const ModuleValidation &module : modules) {
        passed += module.Passed();
        text += module.path + ": " + (module.Passed() ? "passed" : "failed") + " at level " + std::to_string(level) + " (" +
                std::to_string(module.results.size()) + " checks)\n";
        for (const ValidationResult &result : module.results) {
            if (result.status == ValidationStatus::Passed) continue;
            text += std::string("  ") + (result.status == ValidationStatus::Failed ? "failed" : "note") + "  level " +
                    std::to_string(LevelOf(result)) + " " + CaseName(result) + ": " + result.reason + "\n";
        }
    }
    text += std::to_string(modules.size()) + (modules.size() == 1 ? " module: " : " modules: ") + std::to_string(passed) +
            " passed, " + std::to_string(modules.size() - passed) + " failed\n";
    return text;
}

std::string ValidationJson(const std::vector<ModuleValidation> &modules, int level, unsigned seed)
{
    JsonWriter writer;
    writer.BeginObject();
    writer.Key("level");
    writer.Number(level);
    writer.Key("seed");
    writer.Number(seed);
    writer.Key("modules");
    writer.BeginArray();
    for (const ModuleValidation &module : modules) {
        writer.BeginObject();
        writer.Key("path");
        writer.String(module.path);
        writer.Key("result");
        writer.String(module.Passed() ? "passed" : "failed");
        writer.Key("checks");
        writer.BeginArray();
        for (const ValidationResult &result : module.results) {
            writer.BeginObject();
            writer.Key("check");
            writer.String(result.check);
            writer.Key("level");
            writer.Number(LevelOf(result));
            writer.Key("plugin");
            writer.String(result.plugin);
            writer.Key("result");
            writer.String(StatusText(result.status));
            writer.Key("reason");
            writer.String(result.reason);
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return writer.Text();
}

std::string ValidationJunit(const std::vector<ModuleValidation> &modules, int level)
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto *suites = new TiXmlElement("testsuites");
    document.LinkEndChild(suites);
    suites->SetAttribute("name", "zrpb validate --level " + std::to_string(level));
    size_t tests = 0, failures = 0;
    for (const ModuleValidation &module : modules) {
        auto *suite = new TiXmlElement("testsuite");
        suites->LinkEndChild(suite);
        suite->SetAttribute("name", module.path);
        suite->SetAttribute("tests", static_cast<int>(module.results.size()));
        suite->SetAttribute("failures", static_cast<int>(Count(module, ValidationStatus::Failed)));
        suite->SetAttribute("errors", 0);
        tests += module.results.size();
        failures += Count(module, ValidationStatus::Failed);
        for (const ValidationResult &result : module.results) {
            auto *testCase = new TiXmlElement("testcase");
            suite->LinkEndChild(testCase);
            testCase->SetAttribute("classname", module.path);
            testCase->SetAttribute("name", "level " + std::to_string(LevelOf(result)) + " " + CaseName(result));
            if (result.status == ValidationStatus::Passed) continue;
            auto *detail = new TiXmlElement(result.status == ValidationStatus::Failed ? "failure" : "system-out");
            testCase->LinkEndChild(detail);
            if (result.status == ValidationStatus::Failed) detail->SetAttribute("message", result.reason);
            detail->LinkEndChild(new TiXmlText(result.reason));
        }
    }
    suites->SetAttribute("tests", static_cast<int>(tests));
    suites->SetAttribute("failures", static_cast<int>(failures));
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    document.Accept(&printer);
    return printer.Str();
}

} // namespace zrpb
