// FileHandle: owns one kernel file handle. Close reports the system's answer, for the
// writes whose last error may only show when the handle is closed; the destructor and a move
// over a held handle close it as kit's holder does, without a report.
#pragma once

#include "kit/atl_exception.h"
#include "kit/handles.h"

class FileHandle {
public:
    FileHandle() noexcept = default;
    explicit FileHandle(HANDLE handle) noexcept : m_handle(handle) {}

    bool IsValid() const noexcept { return m_handle.IsValid(); }
    HANDLE Get() const noexcept { return m_handle.Get(); }

    // S_OK, or the system error of a failed close.
    HRESULT Close() noexcept
    {
        const HANDLE handle = m_handle.Release();
        if (!kit::FileHandleTraits::IsValid(handle)) return S_OK;
        return CloseHandle(handle) ? S_OK : AtlHresultFromLastError();
    }

private:
    kit::ScopedHandle<kit::FileHandleTraits> m_handle;
};
