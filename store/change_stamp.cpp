#include "store/change_stamp.h"

#include "store/file_handle.h"

#include <cstdio>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

ULONGLONG Joined(DWORD high, DWORD low) noexcept { return (static_cast<ULONGLONG>(high) << 32) | low; }

bool IsMissing(DWORD error) noexcept { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

} // namespace

CCatalogueStamp CCatalogueStamp::Of(const kit::WString &path)
{
    const FileHandle file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return OfHandle(file.IsValid() ? file.Get() : INVALID_HANDLE_VALUE);
}

CCatalogueStamp CCatalogueStamp::OfHandle(HANDLE file)
{
    CCatalogueStamp stamp;
    BY_HANDLE_FILE_INFORMATION info;
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &info)) {
        const DWORD error = GetLastError();
        stamp.m_error = IsMissing(error) ? ERROR_FILE_NOT_FOUND : (error ? error : ERROR_GEN_FAILURE);
        return stamp;
    }
    stamp.m_error = ERROR_SUCCESS;
    stamp.m_volume = info.dwVolumeSerialNumber;
    stamp.m_index = Joined(info.nFileIndexHigh, info.nFileIndexLow);
    stamp.m_writeTime = Joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    stamp.m_size = Joined(info.nFileSizeHigh, info.nFileSizeLow);
    return stamp;
}

bool CCatalogueStamp::operator==(const CCatalogueStamp &other) const noexcept
{
    return SameFile(other) && m_writeTime == other.m_writeTime && m_size == other.m_size;
}

bool CCatalogueStamp::SameFile(const CCatalogueStamp &other) const noexcept
{
    return m_error == other.m_error && m_volume == other.m_volume && m_index == other.m_index;
}

kit::WString CCatalogueStamp::Text() const
{
    char text[80];
    if (m_error == ERROR_FILE_NOT_FOUND) {
        std::snprintf(text, sizeof text, "none");
    } else if (m_error != ERROR_SUCCESS) {
        std::snprintf(text, sizeof text, "unreadable-%08lX", static_cast<unsigned long>(m_error));
    } else {
        std::snprintf(text, sizeof text, "%08lX-%016llX-%016llX-%016llX", static_cast<unsigned long>(m_volume),
                      static_cast<unsigned long long>(m_index), static_cast<unsigned long long>(m_writeTime),
                      static_cast<unsigned long long>(m_size));
    }
    return kit::WString(text, text + std::char_traits<char>::length(text));
}
