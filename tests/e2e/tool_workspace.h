// The frame of the end-to-end tests: a temporary folder holding copies of the built tool, the
// server, the collections and the example plugins, so every test starts with a fresh
// catalogue (ZRPluginBase.cfg beside the copied server) and registers the copies itself.
// On posix the registry is a file of the test's own; on win32 the test program runs in a
// Wine prefix of its own.
#pragma once

#include "kit/platform.h"

#include <boost/property_tree/ptree.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Printed by gtest when an expectation on a run fails.
std::ostream &operator<<(std::ostream &stream, const ToolRun &run);

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the copied tool with arguments (UTF-8) and waits for it.
    ToolRun Run(const std::vector<std::string> &arguments) const;
    // Runs it and expects exit status 0 and nothing on standard error.
    ToolRun Succeed(const std::vector<std::string> &arguments) const;

    void RegisterServers() const;
    void InstallExamples() const;

    const fs::path &Workspace() const { return m_workspace; }
    fs::path Plugins() const { return m_workspace / "plugins"; }
    fs::path Catalogue() const { return m_workspace / "ZRPluginBase.cfg"; }
    // A built module of the misbehaving kind, by its target name ("e2e_crashing").
    fs::path TestModule(const std::string &name) const;

private:
    fs::path m_workspace;
};

// A path as the tool takes it on its command line and prints it.
std::string PathText(const fs::path &path);
fs::path ProgramFolder();

boost::property_tree::ptree ParseJson(const std::string &text);

// The lines of text, without their line feeds.
std::vector<std::string> Lines(const std::string &text);

// The example media framework's identifiers.
inline const std::string Decoders = "{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}";
inline const std::string Renderers = "{E3A01046-7F5F-4F0F-8DBD-371655B273A7}";
inline const std::string WavDecoder = "{FBE76C38-ACC3-4906-838A-3BE11CCC2117}";
inline const std::string Mp3Decoder = "{63CF042E-F56A-4F9E-8538-DFC3ED229ED3}";
inline const std::string VideoRenderer = "{F86AB3A4-5D2B-44EA-9C6D-51E82C37683F}";

} // namespace e2e
