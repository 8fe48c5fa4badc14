// The frame of the installation tests: a scratch folder tree made at run time from copies of
// the built test modules, and the record those modules keep of their DllInstall calls.
#pragma once

#include "kit/bstr.h"
#include "kit/platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace install_test {

namespace fs = std::filesystem;

fs::path ToPath(const kit::WString &text);
kit::WString FromPath(const fs::path &path);

// The folder of the running test program, where the built modules lie below.
fs::path ProgramFolder();
fs::path BuiltTestModule(const char *fileName);

// folder joined with name by the platform's own rule (PathAppendW), as the installation
// joins them: the form in which module paths appear in records and in the trace.
kit::WString JoinedPath(const kit::WString &folder, const kit::WString &name);

// One DllInstall call of a recorder module.
struct InstallCall {
    std::string module; // relative to the tree, with '/' between components
    std::string install;
    std::string commandLine;
    std::string errorMode;
};

class InstallTreeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The searched tree, and the text of its path as the installation receives it.
    const fs::path &Tree() const { return m_tree; }
    kit::WString TreeText() const { return FromPath(m_tree); }

    // A copy of a built test module at tree/relative (folders made as needed).
    void Place(const char *builtModule, const std::string &relative) const;
    void PlaceText(const std::string &relative, const std::string &text) const;
    void MakeFolder(const std::string &relative) const;

    // The record lines, in the order of the calls.
    std::vector<std::string> RecordLines() const;
    // The recorder calls, sorted by module: the order of the file search is not defined.
    std::vector<InstallCall> RecordedCalls() const;
    std::vector<std::string> RecordedModules() const;

    fs::path m_root;
    fs::path m_tree;
    fs::path m_record;
    // A scratch catalogue for the descriptions the modules commit.
    fs::path m_catalogue;

private:
    std::string Relative(const std::string &fullPath) const;
};

} // namespace install_test
