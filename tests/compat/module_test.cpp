#include <windows.h>

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The platform library lies beside the test programs, so it serves as the module to load.
std::u16string PlatformLibraryPath()
{
    HMODULE module = nullptr;
    EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&SysAllocString), &module));
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    EXPECT_GT(length, 0u);
    return std::u16string(path, length);
}

std::u16string ExecutablePath()
{
    return Wide(std::filesystem::read_symlink("/proc/self/exe"));
}

TEST(ModuleFileName, OfTheProcessAndOfALibrary)
{
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    EXPECT_EQ(ExecutablePath(), std::u16string(path, length));
    EXPECT_EQ(0, path[length]);

    std::u16string library = PlatformLibraryPath();
    EXPECT_EQ(u"libwincompat.so", library.substr(library.rfind(u'/') + 1));
    EXPECT_EQ(u'/', library[0]) << "a full path";

    char narrow[MAX_PATH];
    DWORD narrowLength = GetModuleFileNameA(nullptr, narrow, MAX_PATH);
    EXPECT_EQ(std::filesystem::read_symlink("/proc/self/exe").string(), std::string(narrow, narrowLength));
}

TEST(ModuleFileName, TruncatesAsWindowsDoes)
{
    std::u16string full = ExecutablePath();
    WCHAR path[8];
    SetLastError(0);
    EXPECT_EQ(5u, GetModuleFileNameW(nullptr, path, 5));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(full.substr(0, 4), std::u16string(path));

    // Exactly the length: the terminator does not fit, so it is cut as well.
    std::vector<WCHAR> exact(full.size());
    EXPECT_EQ(full.size(), GetModuleFileNameW(nullptr, exact.data(), static_cast<DWORD>(exact.size())));
    EXPECT_EQ(0, exact.back());
    std::vector<WCHAR> enough(full.size() + 1);
    SetLastError(0);
    EXPECT_EQ(full.size(), GetModuleFileNameW(nullptr, enough.data(), static_cast<DWORD>(enough.size())));
    EXPECT_EQ(0u, GetLastError());

    EXPECT_EQ(0u, GetModuleFileNameW(nullptr, path, 0));
}

TEST(ModuleHandle, ExecutableAndAddressesAgree)
{
    HMODULE executable = GetModuleHandleW(nullptr);
    ASSERT_NE(nullptr, executable);
    HMODULE fromAddress = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&PlatformLibraryPath), &fromAddress));
    EXPECT_EQ(executable, fromAddress) << "an address in the test program belongs to the executable";

    static int s_local = 0;
    HMODULE fromData = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&s_local), &fromData));
    EXPECT_EQ(executable, fromData);

    int onTheStack = 0;
    SetLastError(0);
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&onTheStack), &fromData));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
}

TEST(LoadLibrary, LoadsResolvesAndFrees)
{
    std::u16string path = PlatformLibraryPath();
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, module);
    HMODULE same = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&SysAllocString), &same));
    EXPECT_EQ(module, same) << "one module, one handle";

    FARPROC proc = GetProcAddress(module, "SysStringLen");
    EXPECT_EQ(reinterpret_cast<void *>(&SysStringLen), reinterpret_cast<void *>(proc));
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(module, "NoSuchExport"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
    // dlsym would find the C library's symbol through the module's dependencies; a module
    // exports only what it defines.
    EXPECT_EQ(nullptr, GetProcAddress(module, "malloc"));

    WCHAR name[MAX_PATH];
    EXPECT_EQ(path.size(), GetModuleFileNameW(module, name, MAX_PATH));
    EXPECT_EQ(module, GetModuleHandleW(path.c_str()));
    EXPECT_EQ(module, GetModuleHandleW(u"libwincompat.so")) << "a loaded module is also found by its file name";
    EXPECT_TRUE(FreeLibrary(module));
    SetLastError(0);
    EXPECT_EQ(nullptr, GetModuleHandleW(u"not-loaded.so"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
}

TEST(LoadLibrary, RelativePathGivesAFullModuleFileName)
{
    // A module that is not loaded yet, or the loader would hand back the one it has: a copy of
    // one of the C library's small stub libraries, which define nothing of their own.
    Dl_info libc{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void *>(&std::printf), &libc));
    std::filesystem::path libcFolder = std::filesystem::path(libc.dli_fname).parent_path();
    std::filesystem::path stub;
    for (const char *name : {"libutil.so.1", "libanl.so.1"})
        if (std::filesystem::exists(libcFolder / name)) stub = libcFolder / name;
    if (stub.empty()) GTEST_SKIP() << "no stub library beside " << libc.dli_fname;
    ScratchFolder folder;
    std::filesystem::copy_file(stub, folder / "copy.so");
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path().parent_path());
    std::u16string relative = Wide(folder.Path().filename().string() + "/copy.so");
    HMODULE module = LoadLibraryW(relative.c_str());
    std::filesystem::current_path(saved);
    ASSERT_NE(nullptr, module);
    WCHAR name[MAX_PATH];
    DWORD nameLength = GetModuleFileNameW(module, name, MAX_PATH);
    EXPECT_EQ(Wide(folder / "copy.so"), std::u16string(name, nameLength));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(LoadLibrary, FailuresSayWhy)
{
    ScratchFolder folder;
    folder.WriteFile("text.so", "not a shared object");
    struct Row {
        std::u16string path;
        DWORD error;
    } rows[] = {
        {Wide(folder / "missing.so"), ERROR_MOD_NOT_FOUND},
        {u"no-such-library-anywhere.so", ERROR_MOD_NOT_FOUND},
        {Wide(folder / "text.so"), ERROR_BAD_FORMAT},
    };
    for (const Row &row : rows) {
        SetLastError(0);
        EXPECT_EQ(nullptr, LoadLibraryW(row.path.c_str())) << row.path.size();
        EXPECT_EQ(row.error, GetLastError()) << row.path.size();
    }
}

TEST(LoadLibrary, UnknownHandlesAreRefused)
{
    int notAModule = 0;
    HMODULE bogus = reinterpret_cast<HMODULE>(&notAModule);
    WCHAR path[MAX_PATH];
    SetLastError(0);
    EXPECT_EQ(0u, GetModuleFileNameW(bogus, path, MAX_PATH));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    EXPECT_FALSE(FreeLibrary(bogus));
    EXPECT_EQ(nullptr, GetProcAddress(bogus, "SysStringLen"));
}

} // namespace

namespace {

// The safe search of the tool's loads: the two flags are taken with a full path, as Windows
// takes LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR only with one; other flags and a file handle are not.
TEST(LoadLibraryEx, TakesTheSafeSearchFlagsWithAFullPath)
{
    const std::u16string path = PlatformLibraryPath();
    constexpr DWORD safe = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    for (const DWORD flags : {DWORD(0), DWORD(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS), safe}) {
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, flags);
        ASSERT_NE(nullptr, module) << flags;
        EXPECT_TRUE(FreeLibrary(module));
    }
    struct Row {
        const char *what;
        std::u16string path;
        HANDLE file;
        DWORD flags;
    } rows[] = {
        {"a relative path", u"libwincompat.so", nullptr, safe},
        {"another flag", path, nullptr, safe | 0x00000008 /* LOAD_WITH_ALTERED_SEARCH_PATH */},
        {"a file handle", path, reinterpret_cast<HANDLE>(1), 0},
    };
    for (const Row &row : rows) {
        SetLastError(0);
        EXPECT_EQ(nullptr, LoadLibraryExW(row.path.c_str(), row.file, row.flags)) << row.what;
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << row.what;
    }
}

TEST(GetFullPathName, MakesAPathFullByItsText)
{
    const std::u16string here = Wide(std::filesystem::current_path());
    const std::u16string up = Wide(std::filesystem::current_path().parent_path());
    struct Row {
        std::u16string path;
        std::u16string full;
    } rows[] = {
        {u"/a/b/../c/./d", u"/a/c/d"},
        {u"/a//b\\c", u"/a/b/c"},
        {u"/..", u"/"},
        {u"/a/b/", u"/a/b/"},
        {u"m.so", here + u"/m.so"},
        {u"../m.so", up + u"/m.so"},
    };
    for (const Row &row : rows) {
        WCHAR full[MAX_PATH];
        LPWSTR part = nullptr;
        const DWORD length = GetFullPathNameW(row.path.c_str(), MAX_PATH, full, &part);
        EXPECT_EQ(row.full, std::u16string(full, length)) << row.path.size();
        if (row.full.back() == u'/')
            EXPECT_EQ(nullptr, part);
        else
            EXPECT_EQ(row.full.substr(row.full.rfind(u'/') + 1), std::u16string(part));
    }
    // Too small a buffer: the size it takes, the terminator included.
    WCHAR small[4];
    EXPECT_EQ(7u, GetFullPathNameW(u"/a/b/c", 4, small, nullptr));
    SetLastError(0);
    EXPECT_EQ(0u, GetFullPathNameW(u"", MAX_PATH, small, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError());
}

} // namespace
