// FileHandle: owns one kernel file handle. Close reports the system's answer, for the
// writes whose last error may only show when the handle is closed.
#pragma once

#include "kit/atl_exception.h"

#include <utility>

class FileHandle {
public:
    FileHandle() noexcept = default;
    explicit FileHandle(HANDLE handle) noexcept : m_handle(handle) {}
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    FileHandle(FileHandle &&other) noexcept : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
    FileHandle &operator=(FileHandle &&other) noexcept
    {
        if (this != &other) {
            Close();
            m_handle = std::exchange(other.m_handle, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    ~FileHandle() { Close(); }

    bool IsValid() const noexcept { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE Get() const noexcept { return m_handle; }

    // S_OK, or the system error of a failed close.
    HRESULT Close() noexcept
    {
        if (!IsValid()) return S_OK;
        HANDLE handle = std::exchange(m_handle, INVALID_HANDLE_VALUE);
        return CloseHandle(handle) ? S_OK : AtlHresultFromLastError();
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
