// The emulated registry: values and keys through the Windows functions, the delete and
// enumeration rules, and the file shared between processes.
#include "kit/handles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Text = std::u16string;
using Bytes = std::vector<BYTE>;

Bytes StringBytes(const Text &text)
{
    Bytes bytes;
    for (char16_t c : text + u'\0') {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
}

LSTATUS SetBytes(HKEY key, const char16_t *name, DWORD type, const Bytes &data)
{
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

LSTATUS SetString(HKEY key, const char16_t *name, const Text &text)
{
    return SetBytes(key, name, REG_SZ, StringBytes(text));
}

// The value's type and data, read with the two-call size protocol.
LSTATUS Query(HKEY key, const char16_t *name, DWORD &type, Bytes &data)
{
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return status;
    data.assign(size, 0xCC);
    status = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    data.resize(size);
    return status;
}

std::vector<Text> SubkeyNames(HKEY key)
{
    std::vector<Text> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<Text> ValueNames(HKEY key)
{
    std::vector<Text> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        DWORD length = 256;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rewrites the registry file where it lies (the same inode, the same size), as an editor
// might: `from` becomes `to`, of the same length, and the generation changes.
void RewriteInPlace(const std::string &path, const std::string &from, const std::string &to)
{
    std::string text = ReadFile(path);
    const size_t at = text.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    ASSERT_EQ(from.size(), to.size());
    text.replace(at, from.size(), to);
    const size_t headerEnd = text.find('\n');
    ASSERT_GT(headerEnd, 16u);
    for (size_t i = headerEnd - 16; i < headerEnd; ++i) text[i] = text[i] == '0' ? '1' : '0';
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    ASSERT_TRUE(out.good());
}

// Points the registry functions at another file for one scope.
class RegistryFileOverride {
public:
    explicit RegistryFileOverride(const std::string &path)
    {
        if (const char *old = std::getenv("WINCOMPAT_REGISTRY")) m_old = old, m_hadOld = true;
        setenv("WINCOMPAT_REGISTRY", path.c_str(), 1);
    }
    ~RegistryFileOverride()
    {
        if (m_hadOld)
            setenv("WINCOMPAT_REGISTRY", m_old.c_str(), 1);
        else
            unsetenv("WINCOMPAT_REGISTRY");
    }

private:
    std::string m_old;
    bool m_hadOld = false;
};

std::string RegistryFile()
{
    const char *path = std::getenv("WINCOMPAT_REGISTRY");
    return path ? path : "";
}

std::filesystem::path ScratchDirectory()
{
    return std::filesystem::temp_directory_path() / ("wincompat-registry-test-" + std::to_string(getpid()));
}

std::string ScratchFile(const std::string &name)
{
    std::filesystem::create_directories(ScratchDirectory());
    return (ScratchDirectory() / name).string();
}

// Each test works below its own key of HKEY_CLASSES_ROOT and removes it afterwards.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(RegistryFile().empty()) << "the test runner sets WINCOMPAT_REGISTRY";
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("WincompatRegistryTest\\") + info->name();
        m_path.assign(name.begin(), name.end());
        RegDeleteTreeW(HKEY_CLASSES_ROOT, m_path.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &m_root, nullptr));
    }
    void TearDown() override
    {
        m_root.Reset();
        RegDeleteTreeW(HKEY_CLASSES_ROOT, m_path.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(ScratchDirectory(), ignored);
    }

    LSTATUS Create(const char16_t *subkey, kit::RegistryKey &key, DWORD *disposition = nullptr, REGSAM access = KEY_ALL_ACCESS)
    {
        return RegCreateKeyExW(m_root.Get(), subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                               disposition);
    }
    LSTATUS Open(const char16_t *subkey, kit::RegistryKey &key, REGSAM access = KEY_ALL_ACCESS)
    {
        return RegOpenKeyExW(m_root.Get(), subkey, 0, access, &key);
    }
    Text Full(const Text &subkey) const { return m_path + u"\\" + subkey; }

    Text m_path;
    kit::RegistryKey m_root;
};

struct ValueCase {
    const char *what;
    DWORD type;
    Bytes data;
};

TEST_F(RegistryTest, ValuesComeBackWithTheirTypeAndExactBytes)
{
    const ValueCase cases[] = {
        {"string", REG_SZ, StringBytes(u"C:/Program Files/it's 100%.dll")},
        {"expandable", REG_EXPAND_SZ, StringBytes(u"%SystemRoot%\\x")},
        {"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"binary with NULs", REG_BINARY, {0, 1, 0, 0xFF, 0x25}},
        {"none, empty", REG_NONE, {}},
        {"string without its NUL", REG_SZ, {'a', 0, 'b', 0}},
        {"odd-sized string", REG_SZ, {'a', 0, 'b'}},
        {"non-ASCII, spaces, surrogate pair", REG_SZ, StringBytes(u"\u00e9t\u00e9 \U0001F600 \t\n")},
        {"lone surrogate", REG_SZ, StringBytes(Text(u"x") + char16_t(0xD800))},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.what);
        Text name(c.what, c.what + std::strlen(c.what));
        ASSERT_EQ(ERROR_SUCCESS, SetBytes(m_root.Get(), name.c_str(), c.type, c.data));
        DWORD type = 0;
        Bytes data;
        ASSERT_EQ(ERROR_SUCCESS, Query(m_root.Get(), name.c_str(), type, data));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.data, data);
    }

    // The same values read back from the file by a process that has not seen them.
    std::string copy = ScratchFile("round-trip");
    std::filesystem::copy_file(RegistryFile(), copy, std::filesystem::copy_options::overwrite_existing);
    RegistryFileOverride other(copy);
    kit::RegistryKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, m_path.c_str(), 0, KEY_READ, &key));
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.what);
        Text name(c.what, c.what + std::strlen(c.what));
        DWORD type = 0;
        Bytes data;
        ASSERT_EQ(ERROR_SUCCESS, Query(key.Get(), name.c_str(), type, data));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.data, data);
    }
}

TEST_F(RegistryTest, NullAndEmptyNameAreTheDefaultValue)
{
    ASSERT_EQ(ERROR_SUCCESS, SetString(m_root.Get(), nullptr, u"default"));
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(ERROR_SUCCESS, Query(m_root.Get(), u"", type, data));
    EXPECT_EQ(StringBytes(u"default"), data);
    EXPECT_EQ(std::vector<Text>{u""}, ValueNames(m_root.Get()));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(m_root.Get(), u""));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Query(m_root.Get(), nullptr, type, data));
}

TEST_F(RegistryTest, QueryFollowsTheSizeProtocol)
{
    ASSERT_EQ(ERROR_SUCCESS, SetString(m_root.Get(), u"v", u"abc"));
    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(m_root.Get(), u"v", nullptr, &type, nullptr, &size));
    EXPECT_EQ(8u, size);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);

    BYTE small[4];
    size = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(m_root.Get(), u"v", nullptr, &type, small, &size));
    EXPECT_EQ(8u, size);

    BYTE exact[8];
    size = sizeof exact;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(m_root.Get(), u"v", nullptr, nullptr, exact, &size));
    EXPECT_EQ(StringBytes(u"abc"), Bytes(exact, exact + size));

    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(m_root.Get(), u"v", nullptr, nullptr, exact, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(m_root.Get(), u"v", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(m_root.Get(), u"missing", nullptr, &type, nullptr, &size));
    EXPECT_EQ(ERROR_NOACCESS, RegSetValueExW(m_root.Get(), u"v", 0, REG_BINARY, nullptr, 4));
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    kit::RegistryKey created, opened;
    ASSERT_EQ(ERROR_SUCCESS, Create(u"MixedCase\\Inner", created));
    ASSERT_EQ(ERROR_SUCCESS, Open(u"mixedCASE\\INNER", opened));
    EXPECT_EQ(std::vector<Text>{u"MixedCase"}, SubkeyNames(m_root.Get()));

    ASSERT_EQ(ERROR_SUCCESS, SetString(opened.Get(), u"ThreadingModel", u"Both"));
    ASSERT_EQ(ERROR_SUCCESS, SetString(created.Get(), u"THREADINGMODEL", u"Free"));
    EXPECT_EQ(std::vector<Text>{u"ThreadingModel"}, ValueNames(created.Get()));
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(ERROR_SUCCESS, Query(opened.Get(), u"threadingmodel", type, data));
    EXPECT_EQ(StringBytes(u"Free"), data);
}

TEST_F(RegistryTest, CreateMakesTheWholePathAndTellsWhetherItWasNew)
{
    kit::RegistryKey key;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS, Create(u"a\\b\\c", key, &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    ASSERT_EQ(ERROR_SUCCESS, Create(u"A\\B\\C\\", key, &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
    ASSERT_EQ(ERROR_SUCCESS, Open(u"a\\b", key));

    HKEY untouched = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(m_root.Get(), u"a\\missing", 0, KEY_READ, &untouched));
    EXPECT_EQ(nullptr, untouched);
    EXPECT_EQ(ERROR_BAD_PATHNAME, Create(u"\\leading", key));
    EXPECT_EQ(ERROR_BAD_PATHNAME, Create(u"a\\\\b", key));
}

TEST_F(RegistryTest, PredefinedKeysHaveTheirWindowsValuesAndStayThemselves)
{
    EXPECT_EQ(reinterpret_cast<intptr_t>(HKEY_CLASSES_ROOT), static_cast<intptr_t>(static_cast<LONG>(0x80000000)));
    EXPECT_EQ(reinterpret_cast<intptr_t>(HKEY_CURRENT_USER), static_cast<intptr_t>(static_cast<LONG>(0x80000001)));
    EXPECT_EQ(reinterpret_cast<intptr_t>(HKEY_LOCAL_MACHINE), static_cast<intptr_t>(static_cast<LONG>(0x80000002)));
    HKEY same = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &same));
    EXPECT_EQ(HKEY_CLASSES_ROOT, same);
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CLASSES_ROOT));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CLASSES_ROOT, u""));
}

TEST_F(RegistryTest, PerUserClassesAreTheClassesRoot)
{
    kit::RegistryKey key, seen;
    Text path = u"Software\\Classes\\" + m_path + u"\\FromUser";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, Open(u"fromuser", seen));
}

TEST_F(RegistryTest, OverriddenPredefinedKeyStandsForItsReplacementUntilRestored)
{
    kit::RegistryKey capture;
    ASSERT_EQ(ERROR_SUCCESS, Create(u"Capture", capture));
    {
        kit::RegistryKey replacement;
        ASSERT_EQ(ERROR_SUCCESS, Open(u"Capture", replacement));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, replacement.Get()));
    } // the override holds a copy of the closed handle
    kit::RegistryKey written;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &written, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, SetString(written.Get(), nullptr, u"captured.so"));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CLASSES_ROOT));
    kit::RegistryKey seen;
    EXPECT_EQ(ERROR_SUCCESS, Open(u"Capture\\CLSID\\{X}\\InprocServer32", seen));
    // Other predefined keys and handles opened before keep their keys.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(m_root.Get(), u"Capture", 0, KEY_READ, &seen));

    EXPECT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{X}", 0, KEY_READ, &seen));
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, m_path.c_str(), 0, KEY_READ, &seen));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegOverridePredefKey(HKEY_CLASSES_ROOT, HKEY_CURRENT_USER));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegOverridePredefKey(m_root.Get(), capture.Get()));
}

TEST_F(RegistryTest, DeleteKeyRefusesKeysWithSubkeys)
{
    kit::RegistryKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(u"parent\\child", key));
    key.Reset();
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(m_root.Get(), u"parent"));
    EXPECT_EQ(ERROR_SUCCESS, Open(u"parent\\child", key));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(m_root.Get(), u"PARENT\\Child"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(m_root.Get(), u"parent"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(m_root.Get(), u"parent"));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyW(m_root.Get(), nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(m_root.Get(), u"missing"));
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow)
{
    kit::RegistryKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(u"tree\\a\\b", key));
    ASSERT_EQ(ERROR_SUCCESS, SetString(key.Get(), u"v", u"x"));
    ASSERT_EQ(ERROR_SUCCESS, Create(u"tree\\c", key));
    ASSERT_EQ(ERROR_SUCCESS, SetString(m_root.Get(), u"kept", u"x"));
    key.Reset();

    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(m_root.Get(), u"tree"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(u"tree", key));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteTreeW(m_root.Get(), u"tree"));

    // Without a subkey the key itself stays and only loses its contents.
    ASSERT_EQ(ERROR_SUCCESS, Create(u"again\\deeper", key));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(m_root.Get(), nullptr));
    EXPECT_TRUE(SubkeyNames(m_root.Get()).empty());
    EXPECT_TRUE(ValueNames(m_root.Get()).empty());
    EXPECT_EQ(ERROR_SUCCESS, SetString(m_root.Get(), u"still usable", u"x"));
}

TEST_F(RegistryTest, HandleOnADeletedKeyReportsKeyDeleted)
{
    kit::RegistryKey key, recreated;
    ASSERT_EQ(ERROR_SUCCESS, Create(u"doomed", key));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(m_root.Get(), u"doomed"));
    EXPECT_EQ(ERROR_KEY_DELETED, SetString(key.Get(), u"v", u"x"));

    // A new key at the same path is another key.
    ASSERT_EQ(ERROR_SUCCESS, Create(u"doomed", recreated));
    DWORD size = 0;
    EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(key.Get(), u"v", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_KEY_DELETED, RegCreateKeyExW(key.Get(), u"child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &recreated,
                                                 nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key.Get()));
}

TEST_F(RegistryTest, HandlesAreCheckedForValidityAndAccess)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(m_root.Get(), u"reader", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetString(key, u"v", u"x"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueW(key, u"v"));
    EXPECT_TRUE(SubkeyNames(key).empty());
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, SetString(key, u"v", u"x"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(nullptr));
}

TEST_F(RegistryTest, EnumerationListsSubkeysByNameAndValuesInTheirOrder)
{
    kit::RegistryKey key;
    for (const char16_t *name : {u"b", u"C", u"a_", u"A", u"ab"}) ASSERT_EQ(ERROR_SUCCESS, Create(name, key));
    // Upper-cased comparison puts '_' after the letters.
    EXPECT_EQ((std::vector<Text>{u"A", u"ab", u"a_", u"b", u"C"}), SubkeyNames(m_root.Get()));

    for (const char16_t *name : {u"zeta", u"alpha", u"Mid"}) ASSERT_EQ(ERROR_SUCCESS, SetString(m_root.Get(), name, u"x"));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(m_root.Get(), u"alpha"));
    ASSERT_EQ(ERROR_SUCCESS, SetString(m_root.Get(), u"alpha", u"longer value"));
    EXPECT_EQ((std::vector<Text>{u"zeta", u"Mid", u"alpha"}), ValueNames(m_root.Get()));

    char16_t name[3];
    DWORD length = 3; // room for two units and the NUL
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(m_root.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    length = 2;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(m_root.Get(), 1, name, &length, nullptr, nullptr, nullptr, nullptr));
    length = 3;
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyExW(m_root.Get(), 1, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(2u, length);
    length = 3;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(m_root.Get(), 5, name, &length, nullptr, nullptr, nullptr, nullptr));

    char16_t valueName[16];
    DWORD nameLength = 16, type = 0, size = 2;
    BYTE data[2];
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(m_root.Get(), 2, valueName, &nameLength, nullptr, &type, data, &size));
    EXPECT_EQ(StringBytes(u"longer value").size(), size);

    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(m_root.Get(), nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr,
                                              &values, &maxName, &maxData, nullptr, nullptr));
    EXPECT_EQ(5u, subkeys);
    EXPECT_EQ(2u, maxSubkey);
    EXPECT_EQ(3u, values);
    EXPECT_EQ(5u, maxName);
    EXPECT_EQ(StringBytes(u"longer value").size(), maxData);
}

TEST_F(RegistryTest, AnotherProcessSeesWritesBothWays)
{
    kit::RegistryKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(u"shared", key));
    ASSERT_EQ(ERROR_SUCCESS, SetString(key.Get(), u"parent", u"1"));

    int toChild[2], toParent[2];
    ASSERT_EQ(0, pipe(toChild));
    ASSERT_EQ(0, pipe(toParent));
    Text path = Full(u"shared");
    pid_t pid = fork();
    if (pid == 0) {
        char go = 0;
        HKEY child = nullptr;
        int failures = 0;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &child) != ERROR_SUCCESS) _exit(10);
        failures += SetString(child, u"child", u"2") != ERROR_SUCCESS;
        failures += write(toParent[1], "w", 1) != 1;
        failures += read(toChild[0], &go, 1) != 1; // the parent has written "late" by now
        DWORD type = 0;
        Bytes data;
        failures += Query(child, u"late", type, data) != ERROR_SUCCESS;
        failures += data != StringBytes(u"3");
        _exit(failures);
    }
    char done = 0;
    ASSERT_EQ(1, read(toParent[0], &done, 1));
    DWORD type = 0;
    Bytes data;
    EXPECT_EQ(ERROR_SUCCESS, Query(key.Get(), u"child", type, data));
    EXPECT_EQ(StringBytes(u"2"), data);
    EXPECT_EQ(ERROR_SUCCESS, SetString(key.Get(), u"late", u"3"));
    ASSERT_EQ(1, write(toChild[1], "g", 1));
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    constexpr int kWriters = 6, kValuesEach = 25;
    kit::RegistryKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(u"contended", key));
    Text path = Full(u"contended");
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            HKEY child = nullptr;
            if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &child) != ERROR_SUCCESS) _exit(10);
            for (int i = 0; i < kValuesEach; ++i) {
                std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
                if (SetString(child, Text(name.begin(), name.end()).c_str(), u"x") != ERROR_SUCCESS) _exit(11);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    EXPECT_EQ(static_cast<size_t>(kWriters * kValuesEach), ValueNames(key.Get()).size());
}

TEST_F(RegistryTest, ThreadsShareHandlesAndTheStore)
{
    constexpr int kThreads = 4, kValuesEach = 40;
    kit::RegistryKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(u"threads", key));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kValuesEach; ++i) {
                std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                failures += SetString(key.Get(), Text(name.begin(), name.end()).c_str(), u"x") != ERROR_SUCCESS;
                HKEY own = nullptr;
                failures += RegOpenKeyExW(key.Get(), nullptr, 0, KEY_READ, &own) != ERROR_SUCCESS;
                failures += RegCloseKey(own) != ERROR_SUCCESS;
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(static_cast<size_t>(kThreads * kValuesEach), ValueNames(key.Get()).size());
}

TEST_F(RegistryTest, FileLocationFollowsTheEnvironment)
{
    std::string config = ScratchFile("config");
    std::filesystem::remove_all(config);
    std::string oldRegistry = RegistryFile();
    const char *oldConfig = std::getenv("XDG_CONFIG_HOME");
    std::string savedConfig = oldConfig ? oldConfig : "";
    unsetenv("WINCOMPAT_REGISTRY");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, u"LocatedByXdg", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                     nullptr);
    RegCloseKey(key);
    setenv("WINCOMPAT_REGISTRY", oldRegistry.c_str(), 1);
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");

    EXPECT_EQ(ERROR_SUCCESS, status);
    EXPECT_NE(std::string::npos, ReadFile(config + "/wincompat/registry").find("LocatedByXdg"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"LocatedByXdg", 0, KEY_READ, &key));
}

TEST_F(RegistryTest, ADamagedFileIsReportedAndLeftAlone)
{
    std::string damaged = ScratchFile("damaged");
    {
        std::ofstream out(damaged, std::ios::binary);
        out << "not a registry\nK zz\n";
    }
    RegistryFileOverride other(damaged);
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_BADDB, RegCreateKeyExW(HKEY_CLASSES_ROOT, u"x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr));
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"x", 0, KEY_READ, &key));
    EXPECT_EQ("not a registry\nK zz\n", ReadFile(damaged));
}

// The store looks at the file once per call and reads it again only when it changed: every
// way of changing it shows in the next call, just after the file was written as well as
// after it has been quiet for longer than any file system's timestamp resolution.
TEST_F(RegistryTest, EveryChangeOfTheFileShowsInTheNextCall)
{
    std::string path = ScratchFile("watched");
    RegistryFileOverride other(path);
    kit::RegistryKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Watched", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, SetString(key.Get(), u"v", u"1"));
    auto value = [&]() -> Bytes {
        DWORD type = 0;
        Bytes data;
        LSTATUS status = Query(key.Get(), u"v", type, data);
        return status == ERROR_SUCCESS ? data : Bytes{static_cast<BYTE>(status)};
    };
    EXPECT_EQ(StringBytes(u"1"), value());
    RewriteInPlace(path, "=v \"1\n", "=v \"2\n");
    EXPECT_EQ(StringBytes(u"2"), value());

    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(StringBytes(u"2"), value());
    EXPECT_EQ(StringBytes(u"2"), value());
    RewriteInPlace(path, "=v \"2\n", "=v \"3\n");
    EXPECT_EQ(StringBytes(u"3"), value());

    pid_t pid = fork();
    if (pid == 0) _exit(SetString(key.Get(), u"v", u"4") == ERROR_SUCCESS ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(StringBytes(u"4"), value());

    ASSERT_TRUE(std::filesystem::remove(path));
    HKEY gone = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Watched", 0, KEY_READ, &gone));
    kit::RegistryKey again;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Watched", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &again, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Watched", 0, KEY_READ, &gone));
    RegCloseKey(gone);
}

} // namespace
