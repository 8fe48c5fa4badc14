// A temporary folder for tests that touch the file system, removed with everything in it.
#pragma once

#include "kit/platform.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

class ScratchFolder {
public:
    // A new folder of its own under the temporary folder (a name already taken is skipped).
    ScratchFolder()
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            std::filesystem::path candidate =
                std::filesystem::temp_directory_path() / ("wincompat-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) m_path = candidate;
        }
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path &Path() const { return m_path; }
    std::filesystem::path operator/(const std::string &name) const { return m_path / name; }

    void WriteFile(const std::string &name, const std::string &content = "x") const
    {
        std::ofstream(m_path / name, std::ios::binary) << content;
    }
    void MakeFolder(const std::string &name) const { std::filesystem::create_directories(m_path / name); }

private:
    std::filesystem::path m_path;
};

// The UTF-16 form of a UTF-8 path, for the W functions.
inline kit::WString Wide(const std::string &text)
{
    kit::WString result(text.size() + 1, 0);
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                                static_cast<int>(result.size()));
    result.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return result;
}
inline kit::WString Wide(const std::filesystem::path &path) { return Wide(path.string()); }
