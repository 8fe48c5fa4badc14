#include "install_fixture.h"

#include "kit/text_conversion.h"
#include "store/registry_location.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace install_test {

namespace {

std::atomic<int> g_treeCount{0};

std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
}

// putenv keeps the string it is given, so each value lives until the next one replaces it.
void SetRecordVariable(const std::string &value)
{
    static std::string setting;
    static std::string previous;
    previous = std::move(setting);
    setting = std::string("ZRPB_INSTALL_RECORD=") + value;
    putenv(setting.data());
}

} // namespace

fs::path ToPath(const kit::WString &text) { return fs::path(text); }

kit::WString FromPath(const fs::path &path)
{
    const std::u16string units = path.u16string();
    return kit::WString(units.begin(), units.end());
}

fs::path ProgramFolder()
{
    WCHAR path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    EXPECT_GT(length, 0u);
    EXPECT_LT(length, static_cast<DWORD>(MAX_PATH));
    return ToPath(kit::WString(path, length)).parent_path();
}

fs::path BuiltTestModule(const char *fileName) { return ProgramFolder() / INSTALL_MODULES_FOLDER / fileName; }

kit::WString JoinedPath(const kit::WString &folder, const kit::WString &name)
{
    WCHAR path[MAX_PATH] = {};
    EXPECT_EQ(wcscpy_s(path, MAX_PATH, folder.c_str()), 0);
    EXPECT_TRUE(PathAppendW(path, name.c_str()));
    return path;
}

void InstallTreeTest::SetUp()
{
    m_root = fs::temp_directory_path() /
             ("zrpb-install-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++g_treeCount));
    m_tree = m_root / "tree";
    m_record = m_root / "record.txt";
    m_catalogue = m_root / "catalogue.cfg";
    fs::remove_all(m_root);
    fs::create_directories(m_tree);
    SetRecordVariable(m_record.string());
    SetRegistryPathForTesting(FromPath(m_catalogue));
}

void InstallTreeTest::TearDown()
{
    SetRecordVariable("");
    SetRegistryPathForTesting(kit::WString());
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

void InstallTreeTest::Place(const char *builtModule, const std::string &relative) const
{
    const fs::path target = m_tree / fs::path(relative).make_preferred();
    fs::create_directories(target.parent_path());
    fs::copy_file(BuiltTestModule(builtModule), target, fs::copy_options::overwrite_existing);
}

void InstallTreeTest::PlaceText(const std::string &relative, const std::string &text) const
{
    const fs::path target = m_tree / fs::path(relative).make_preferred();
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << text;
}

void InstallTreeTest::MakeFolder(const std::string &relative) const
{
    fs::create_directories(m_tree / fs::path(relative).make_preferred());
}

std::vector<std::string> InstallTreeTest::RecordLines() const
{
    std::ifstream file(m_record, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return Split(text, '\n');
}

std::string InstallTreeTest::Relative(const std::string &fullPath) const
{
    const std::string tree = kit::ToUtf8(TreeText());
    if (fullPath.compare(0, tree.size(), tree) != 0 || fullPath.size() <= tree.size()) return "outside:" + fullPath;
    std::string relative = fullPath.substr(tree.size() + 1);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return relative;
}

std::vector<InstallCall> InstallTreeTest::RecordedCalls() const
{
    std::vector<InstallCall> calls;
    for (const std::string &line : RecordLines()) {
        const std::vector<std::string> fields = Split(line, '|');
        if (fields.size() != 4) {
            ADD_FAILURE() << "record line: " << line;
            continue;
        }
        calls.push_back({Relative(fields[0]), fields[1], fields[2], fields[3]});
    }
    std::sort(calls.begin(), calls.end(),
              [](const InstallCall &a, const InstallCall &b) { return a.module < b.module; });
    return calls;
}

std::vector<std::string> InstallTreeTest::RecordedModules() const
{
    std::vector<std::string> modules;
    for (const InstallCall &call : RecordedCalls()) modules.push_back(call.module);
    return modules;
}

} // namespace install_test
