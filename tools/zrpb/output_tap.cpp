#include "tools/zrpb/output_tap.h"

#include "tools/zrpb/process.h"

#include <cstdio>

namespace zrpb {

namespace {

constexpr int StandardOutput = 1;

} // namespace

OutputTap::OutputTap(Sink sink) : m_sink(std::move(sink))
{
    std::fflush(stdout);
    PipeEnds pipe;
    if (!OpenPipe(pipe)) return;
    m_saved = DuplicateDescriptor(StandardOutput);
    if (m_saved < 0 || !ReplaceDescriptor(pipe.write, StandardOutput)) {
        CloseDescriptor(m_saved);
        m_saved = -1;
        CloseDescriptor(pipe.read);
        CloseDescriptor(pipe.write);
        return;
    }
    // Descriptor 1 now holds the only write end the reader waits on.
    CloseDescriptor(pipe.write);
    m_read = pipe.read;
    // Unbuffered, so that each step of the trace arrives as it happens, not at the end.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    m_reader = std::thread([this] {
        char buffer[4096];
        for (;;) {
            const long count = ReadDescriptor(m_read, buffer, sizeof buffer);
            if (count <= 0) break;
            m_sink(std::string_view(buffer, static_cast<size_t>(count)));
        }
    });
}

OutputTap::~OutputTap() { Stop(); }

void OutputTap::Stop()
{
    if (m_saved < 0) return;
    std::fflush(stdout);
    // Putting the saved descriptor back closes the pipe's write end: the reader sees its end.
    ReplaceDescriptor(m_saved, StandardOutput);
    if (m_reader.joinable()) m_reader.join();
    CloseDescriptor(m_read);
    CloseDescriptor(m_saved);
    m_read = -1;
    m_saved = -1;
}

void OutputTap::WriteThrough(std::string_view bytes) const
{
    if (m_saved >= 0)
        WriteDescriptor(m_saved, bytes.data(), bytes.size());
    else
        WriteDescriptor(StandardOutput, bytes.data(), bytes.size());
}

} // namespace zrpb
