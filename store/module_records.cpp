#include "store/module_records.h"

#include "kit/handles.h"
#include "kit/path_suffix.h"

#include <charconv>
#include <cstdio>

namespace {

constexpr std::string_view HeaderStart = "ZRPluginBase module records ";

// The fields of a module line in each version, its name included.
size_t ModuleFields(unsigned version) { return version == 1 ? 8 : 9; }

std::string Escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

bool Unescaped(std::string_view text, std::string &out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        if (text[i] == '\\') out += '\\';
        else if (text[i] == 't') out += '\t';
        else if (text[i] == 'n') out += '\n';
        else return false;
    }
    return true;
}

std::string Hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

template <class T>
bool Number(std::string_view text, T &value, int base = 10)
{
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

ModuleRecord *ModuleRecords::Find(std::string_view path) noexcept
{
    try {
        // modules may have been changed past the index: what it says is checked, and made again
        // once when it is wrong.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt == 1 || m_indexed > modules.size()) {
                m_index.clear();
                m_indexed = 0;
            }
            for (; m_indexed < modules.size(); ++m_indexed) m_index.emplace(modules[m_indexed].path, m_indexed);
            const auto found = m_index.find(std::string(path));
            if (found == m_index.end()) return nullptr;
            if (found->second < modules.size() && modules[found->second].path == path) return &modules[found->second];
        }
    } catch (...) {
        // Without memory for the index the search goes through the records.
    }
    for (ModuleRecord &record : modules)
        if (record.path == path) return &record;
    return nullptr;
}

const ModuleRecord *ModuleRecords::Find(std::string_view path) const noexcept
{
    return const_cast<ModuleRecords *>(this)->Find(path);
}

void ModuleRecords::Put(ModuleRecord record)
{
    if (ModuleRecord *existing = Find(record.path))
        *existing = std::move(record);
    else
        modules.push_back(std::move(record));
}

bool ModuleRecords::Remove(std::string_view path)
{
    for (auto it = modules.begin(); it != modules.end(); ++it)
        if (it->path == path) {
            modules.erase(it);
            m_indexed = modules.size() + 1; // every position after it moved
            return true;
        }
    return false;
}

kit::WString ModuleRecordsPathOf(const kit::WString &cataloguePath) { return kit::WithSuffix(cataloguePath, ".modules"); }

uint64_t Fnv1a(std::string_view bytes, uint64_t seed) noexcept
{
    uint64_t hash = seed;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

namespace {

uint64_t Ticks(const FILETIME &time) noexcept
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

bool ModuleFileStamp(const kit::WString &path, uint64_t &size, uint64_t &modified) noexcept
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    modified = Ticks(data.ftLastWriteTime);
    return true;
}

bool ModuleFileHash(const kit::WString &path, uint64_t &hash) noexcept
{
    const kit::ScopedHandle<kit::FileHandleTraits> file(CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    hash = Fnv1a({});
    char buffer[65536];
    for (DWORD count = 0;;) {
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &count, nullptr)) return false;
        if (count == 0) return true;
        hash = Fnv1a(std::string_view(buffer, count), hash);
    }
}

uint64_t ModuleRecordTimeNow() noexcept
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return Ticks(now);
}

std::string PrintModuleRecords(const ModuleRecords &records)
{
    // A file of the first version stays one, so that the tool that wrote it can still read it,
    // until a record needs the field that version lacks.
    unsigned version = records.version == 1 ? 1 : ModuleRecordsVersion;
    for (const ModuleRecord &record : records.modules)
        if (!record.reason.empty()) version = ModuleRecordsVersion;
    std::string text = std::string(HeaderStart) + std::to_string(version) + "\n";
    for (const ModuleRecord &record : records.modules) {
        text += "module\t" + Escaped(record.path) + "\t" + std::to_string(record.size) + "\t" +
                std::to_string(record.modified) + "\t" + Hex(record.hash) + "\t" + std::to_string(record.when) + "\t" +
                std::to_string(record.outcome) + "\t" + std::to_string(record.code);
        if (version > 1) text += "\t" + Escaped(record.reason);
        text += "\n";
        for (const ModulePlugin &plugin : record.plugins)
            text += "plugin\t" + plugin.plugin + "\t" + plugin.category + "\n";
    }
    return text + "end\t" + std::to_string(records.modules.size()) + "\t" + Hex(Fnv1a(text)) + "\n";
}

namespace {

bool ParseLines(std::string_view bytes, ModuleRecords &records, size_t &line)
{
    line = 1;
    const size_t headerEnd = bytes.find('\n');
    if (headerEnd == std::string_view::npos || bytes.substr(0, HeaderStart.size()) != HeaderStart ||
        !Number(bytes.substr(HeaderStart.size(), headerEnd - HeaderStart.size()), records.version) ||
        records.version < 1 || records.version > ModuleRecordsVersion)
        return false;
    const size_t moduleFields = ModuleFields(records.version);
    for (size_t start = headerEnd + 1; start < bytes.size();) {
        ++line;
        const size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) return false;
        const std::vector<std::string_view> fields = Fields(bytes.substr(start, end - start));
        if (fields[0] == "module" && fields.size() == moduleFields) {
            ModuleRecord record;
            if (!Unescaped(fields[1], record.path) || !Number(fields[2], record.size) ||
                !Number(fields[3], record.modified) || fields[4].size() != 16 || !Number(fields[4], record.hash, 16) ||
                !Number(fields[5], record.when) || !Number(fields[6], record.outcome) || !Number(fields[7], record.code) ||
                (moduleFields > 8 && !Unescaped(fields[8], record.reason)))
                return false;
            records.modules.push_back(std::move(record));
        } else if (fields[0] == "plugin" && fields.size() == 3 && !records.modules.empty()) {
            records.modules.back().plugins.push_back({std::string(fields[1]), std::string(fields[2])});
        } else if (fields[0] == "end" && fields.size() == 3) {
            size_t count = 0;
            uint64_t checksum = 0;
            return end + 1 == bytes.size() && Number(fields[1], count) && count == records.modules.size() &&
                   fields[2].size() == 16 && Number(fields[2], checksum, 16) && checksum == Fnv1a(bytes.substr(0, start));
        } else {
            return false;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

bool ParseModuleRecords(std::string_view bytes, ModuleRecords &records, size_t &line)
{
    records.modules.clear();
    records.version = ModuleRecordsVersion;
    // Only the bytes the store itself would print are taken: a number written another way
    // (upper-case hexadecimal, leading zeros) is no file of the store's.
    if (ParseLines(bytes, records, line) && PrintModuleRecords(records) == bytes) return true;
    records.modules.clear();
    records.version = ModuleRecordsVersion;
    return false;
}
