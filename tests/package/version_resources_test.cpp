// The version resources of the built DLLs and the tool, read back the way Windows Installer and
// a file's properties read them: the fixed version numbers and the strings of the resource's
// one language, all from the project's version.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring BinFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

struct VersionBlock {
    std::vector<unsigned char> bytes;

    bool Read(const std::wstring &file)
    {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        if (size == 0) return false;
        bytes.resize(size);
        return GetFileVersionInfoW(file.c_str(), 0, size, bytes.data()) != FALSE;
    }

    const VS_FIXEDFILEINFO *Fixed()
    {
        void *data = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(bytes.data(), L"\\", &data, &length) || length < sizeof(VS_FIXEDFILEINFO)) return nullptr;
        return static_cast<const VS_FIXEDFILEINFO *>(data);
    }

    std::wstring Text(const wchar_t *name)
    {
        void *data = nullptr;
        UINT length = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(bytes.data(), query.c_str(), &data, &length) || length == 0) return L"";
        return static_cast<const wchar_t *>(data);
    }
};

std::wstring Wide(const char *text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

struct Shipped {
    const wchar_t *file;
    DWORD type;
};

TEST(VersionResources, EveryShippedFileCarriesTheProjectsVersion)
{
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(ZRPB_TEST_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
    const Shipped files[] = {{L"ZRPluginBase.dll", VFT_DLL}, {L"ZRCollections.dll", VFT_DLL}, {L"zrpb.exe", VFT_APP}};
    for (const Shipped &shipped : files) {
        SCOPED_TRACE(std::string(shipped.file, shipped.file + wcslen(shipped.file)));
        VersionBlock block;
        ASSERT_TRUE(block.Read(BinFolder() + shipped.file)) << "no version resource, error " << GetLastError();
        const VS_FIXEDFILEINFO *fixed = block.Fixed();
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
        EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        EXPECT_EQ(fixed->dwFileType, shipped.type);
        EXPECT_EQ(block.Text(L"FileVersion"), Wide(ZRPB_TEST_VERSION));
        EXPECT_EQ(block.Text(L"ProductVersion"), Wide(ZRPB_TEST_VERSION));
        EXPECT_EQ(block.Text(L"ProductName"), L"ZRPluginBase");
        EXPECT_EQ(block.Text(L"OriginalFilename"), shipped.file);
        EXPECT_EQ(block.Text(L"CompanyName"), L"ZR");
        EXPECT_NE(block.Text(L"FileDescription"), L"");
        EXPECT_NE(block.Text(L"LegalCopyright").find(L"ZR"), std::wstring::npos);
    }
}

} // namespace
