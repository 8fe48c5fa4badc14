// kit::TaskMemory: owns a block from the COM task allocator, such as the text that
// StringFromCLSID hands out.
#pragma once

#include "kit/platform.h"

#include <utility>

namespace kit {

template <class T>
class TaskMemory {
public:
    TaskMemory() noexcept = default;
    TaskMemory(const TaskMemory &) = delete;
    TaskMemory &operator=(const TaskMemory &) = delete;
    TaskMemory(TaskMemory &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~TaskMemory() { Reset(); }

    void Reset() noexcept { CoTaskMemFree(std::exchange(m_p, nullptr)); }
    T *Get() const noexcept { return m_p; }
    T *Detach() noexcept { return std::exchange(m_p, nullptr); }
    T **operator&() noexcept
    {
        Reset();
        return &m_p;
    }

private:
    T *m_p = nullptr;
};

} // namespace kit
