// A temporary folder for tests that touch the file system, removed with everything in it.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "wincompat-XXXXXX").string();
        char *made = mkdtemp(pattern.data());
        if (made) m_path = made;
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
inline std::u16string Wide(const std::string &text)
{
    std::u16string result(text.size() + 1, 0);
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                                static_cast<int>(result.size()));
    result.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return result;
}
inline std::u16string Wide(const std::filesystem::path &path) { return Wide(path.string()); }
