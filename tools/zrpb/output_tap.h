// OutputTap: while it lives, what the process writes to standard output (the C run-time's
// stream and descriptor 1, which the module's installation trace goes to) is handed to a
// sink on a reader thread instead of reaching the real standard output. The tool itself
// reaches the real output through WriteThrough meanwhile.
#pragma once

#include <functional>
#include <string_view>
#include <thread>

namespace zrpb {

class OutputTap {
public:
    using Sink = std::function<void(std::string_view bytes)>;

    explicit OutputTap(Sink sink);
    OutputTap(const OutputTap &) = delete;
    OutputTap &operator=(const OutputTap &) = delete;
    ~OutputTap();

    // False when the platform refused a pipe or a descriptor: output then flows as usual.
    bool Active() const noexcept { return m_saved >= 0; }
    // Restores standard output and returns once the sink has seen every byte.
    void Stop();
    void WriteThrough(std::string_view bytes) const;

private:
    Sink m_sink;
    int m_saved = -1;
    int m_read = -1;
    std::thread m_reader;
};

} // namespace zrpb
