#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// As the error reporting of the module asks: an allocated buffer, inserts not ignored, the
// neutral language.
std::u16string SystemText(DWORD code, DWORD *length = nullptr)
{
    LPWSTR text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length) *length = n;
    if (n == 0) return {};
    std::u16string result(text, n);
    EXPECT_EQ(nullptr, LocalFree(text));
    return result;
}

TEST(FormatMessageW, StandardTextsEndInCrLf)
{
    struct Row {
        DWORD code;
        const char16_t *text;
    } rows[] = {
        {S_OK, u"The operation completed successfully.\r\n"},
        {0x8000FFFF, u"Catastrophic failure\r\n"},
        {0x80004001, u"Not implemented\r\n"},
        {0x8007000E, u"Not enough memory resources are available to complete this operation.\r\n"},
        {0x80070057, u"The parameter is incorrect.\r\n"},
        {0x80004002, u"No such interface supported\r\n"},
        {0x80004003, u"Invalid pointer\r\n"},
        {0x80070006, u"The handle is invalid.\r\n"},
        {0x80004005, u"Unspecified error\r\n"},
        {0x80070005, u"Access is denied.\r\n"},
        {0x80040154, u"Class not registered\r\n"},
        {0x800401F3, u"Invalid class string\r\n"},
        {0x8002801D, u"Library not registered.\r\n"},
        {0x8002000B, u"Invalid index.\r\n"},
        {0x80020006, u"Unknown name.\r\n"},
        {0x8007007A, u"The data area passed to a system call is too small.\r\n"},
        {0x80070002, u"The system cannot find the file specified.\r\n"},
        {0x8007007E, u"The specified module could not be found.\r\n"},
        {0x80070459, u"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    };
    for (const Row &row : rows) {
        DWORD length = 0;
        EXPECT_EQ(std::u16string(row.text), SystemText(row.code, &length)) << std::hex << row.code;
        EXPECT_EQ(std::u16string(row.text).size(), length);
    }
}

TEST(FormatMessageW, Win32CodeAndItsHresultShareTheText)
{
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                       ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND, ERROR_NO_MORE_FILES, ERROR_INSUFFICIENT_BUFFER}) {
        std::u16string plain = SystemText(code);
        EXPECT_FALSE(plain.empty()) << code;
        EXPECT_EQ(plain, SystemText(static_cast<DWORD>(HRESULT_FROM_WIN32(code)))) << code;
    }
}

TEST(FormatMessageW, UnknownCodeHasNoText)
{
    for (DWORD code : {0x80040005u, 0x8004FFFFu, 0x12345678u}) {
        DWORD length = 1;
        SetLastError(0);
        EXPECT_TRUE(SystemText(code, &length).empty()) << std::hex << code;
        EXPECT_EQ(0u, length);
        EXPECT_EQ(static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND), GetLastError());
    }
}

TEST(FormatMessageW, CallerBuffer)
{
    WCHAR buffer[64];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, E_POINTER, 0, buffer,
                             64, nullptr);
    EXPECT_EQ(std::u16string(u"Invalid pointer\r\n"), std::u16string(buffer, n));
    SetLastError(0);
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, E_POINTER, 0, buffer, 5, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    SetLastError(0);
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, E_POINTER, MAKELANGID(0x07, SUBLANG_DEFAULT),
                                 buffer, 64, nullptr))
        << "there are no German texts";
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND), GetLastError());
}

} // namespace
