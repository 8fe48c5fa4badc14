// FindHandle: owns one file search, closed with FindClose.
#pragma once

#include "kit/platform.h"

#include <utility>

namespace install {

class FindHandle {
public:
    explicit FindHandle(HANDLE search) noexcept : m_search(search) {}
    FindHandle(const FindHandle &) = delete;
    FindHandle &operator=(const FindHandle &) = delete;
    ~FindHandle()
    {
        if (IsValid()) FindClose(m_search);
    }

    HANDLE Get() const noexcept { return m_search; }
    bool IsValid() const noexcept { return m_search != INVALID_HANDLE_VALUE && m_search != nullptr; }

private:
    HANDLE m_search;
};

} // namespace install
