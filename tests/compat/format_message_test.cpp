#include "kit/platform.h"

#include "platform_under_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// As the error reporting of the module asks: an allocated buffer, inserts not ignored, the
// neutral language.
kit::WString SystemText(DWORD code, DWORD *length = nullptr)
{
    LPWSTR text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length) *length = n;
    if (n == 0) return {};
    kit::WString result(text, n);
    EXPECT_EQ(nullptr, LocalFree(text));
    return result;
}

TEST(FormatMessageW, StandardTextsEndInCrLf)
{
    SKIP_UNDER_WINE("its system texts are worded differently, and it has none for most COM codes");
    struct Row {
        DWORD code;
        const WCHAR *text;
    } rows[] = {
        {S_OK, OLESTR("The operation completed successfully.\r\n")},
        {0x8000FFFF, OLESTR("Catastrophic failure\r\n")},
        {0x80004001, OLESTR("Not implemented\r\n")},
        {0x8007000E, OLESTR("Not enough memory resources are available to complete this operation.\r\n")},
        {0x80070057, OLESTR("The parameter is incorrect.\r\n")},
        {0x80004002, OLESTR("No such interface supported\r\n")},
        {0x80004003, OLESTR("Invalid pointer\r\n")},
        {0x80070006, OLESTR("The handle is invalid.\r\n")},
        {0x80004005, OLESTR("Unspecified error\r\n")},
        {0x80070005, OLESTR("Access is denied.\r\n")},
        {0x80040154, OLESTR("Class not registered\r\n")},
        {0x800401F3, OLESTR("Invalid class string\r\n")},
        {0x8002801D, OLESTR("Library not registered.\r\n")},
        {0x8002000B, OLESTR("Invalid index.\r\n")},
        {0x80020006, OLESTR("Unknown name.\r\n")},
        {0x8007007A, OLESTR("The data area passed to a system call is too small.\r\n")},
        {0x80070002, OLESTR("The system cannot find the file specified.\r\n")},
        {0x8007007E, OLESTR("The specified module could not be found.\r\n")},
        {0x80070459, OLESTR("No mapping for the Unicode character exists in the target multi-byte code page.\r\n")},
    };
    for (const Row &row : rows) {
        DWORD length = 0;
        EXPECT_EQ(kit::WString(row.text), SystemText(row.code, &length)) << std::hex << row.code;
        EXPECT_EQ(kit::WString(row.text).size(), length);
    }
}

TEST(FormatMessageW, Win32CodeAndItsHresultShareTheText)
{
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                       ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND, ERROR_NO_MORE_FILES, ERROR_INSUFFICIENT_BUFFER}) {
        kit::WString plain = SystemText(code);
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
    SKIP_UNDER_WINE("it has no text for E_POINTER");
    WCHAR buffer[64];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, E_POINTER, 0, buffer,
                             64, nullptr);
    EXPECT_EQ(kit::WString(OLESTR("Invalid pointer\r\n")), kit::WString(buffer, n));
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
