#include "store/catalogue_file.h"

#include "kit/handles.h"
#include "kit/path_suffix.h"
#include "store/file_handle.h"
#include "store/file_rights.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kChunk = 64 * 1024;
// The most one read asks for: a file larger than that is read in several.
constexpr DWORD kLargestRead = 256 * 1024 * 1024;
constexpr int kTemporaryNameAttempts = 16;
// Virus scanners and indexers hold a freshly written file open for a moment; a replace that
// meets them is tried again after 10, 20, 40, 80 and 160 ms.
constexpr int kReplaceAttempts = 6;
constexpr int kFirstReplaceDelayMs = 10;

std::atomic<int> g_faultStep{-1};
std::atomic<DWORD> g_faultError{0};
std::atomic<unsigned long> g_replacements{0};
std::atomic<void (*)()> g_beforeRename{nullptr};

bool Faulted(CatalogueWriteStep step)
{
    if (g_faultStep.load() != static_cast<int>(step)) return false;
    SetLastError(g_faultError.load());
    return true;
}

HRESULT LastError() { return AtlHresultFromLastError(); }

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsTransientReplaceError(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) || hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) ||
           hr == HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION);
}

// Temporary files are named <file>.<8 hex digits>.tmp.
constexpr int kTemporaryDigits = 8;
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kTemporarySuffix[] = ".tmp";

kit::WString TemporaryName(const kit::WString &path)
{
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> digit(0, 15);
    std::string suffix = ".";
    for (int i = 0; i < kTemporaryDigits; ++i) suffix += kHexDigits[digit(generator)];
    return kit::WithSuffix(path, suffix + kTemporarySuffix);
}

bool IsSeparator(WCHAR c) { return c == '/' || c == '\\'; }

// Whether name is <file>.<8 hex digits>.tmp, a temporary file of the file named file.
bool IsTemporaryOf(const kit::WString &name, const kit::WString &file)
{
    const size_t suffix = sizeof kTemporarySuffix - 1;
    if (name.size() != file.size() + 1 + kTemporaryDigits + suffix) return false;
    if (name.compare(0, file.size(), file) != 0 || name[file.size()] != '.') return false;
    for (size_t i = file.size() + 1; i < file.size() + 1 + kTemporaryDigits; ++i) {
        const WCHAR c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    for (size_t i = 0; i < suffix; ++i)
        if (name[name.size() - suffix + i] != static_cast<WCHAR>(kTemporarySuffix[i])) return false;
    return true;
}

} // namespace

void RemoveStaleTemporaries(const kit::WString &path)
{
    size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    const kit::WString folder = path.substr(0, cut);
    const kit::WString file = path.substr(cut);
    const kit::WString pattern = kit::WithSuffix(path, "." + std::string(kTemporaryDigits, '?') + kTemporarySuffix);
    WIN32_FIND_DATAW entry;
    const kit::FindHandle search(FindFirstFileW(pattern.c_str(), &entry));
    if (!search) return;
    do {
        const kit::WString name = entry.cFileName;
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryOf(name, file))
            DeleteFileW((folder + name).c_str());
    } while (FindNextFileW(search.Get(), &entry));
}

namespace {

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(kit::WString path) : m_path(std::move(path)) {}
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile()
    {
        if (!m_renamed) DeleteFileW(m_path.c_str());
    }
    const kit::WString &Path() const { return m_path; }
    void Renamed() { m_renamed = true; }

private:
    kit::WString m_path;
    bool m_renamed = false;
};

HRESULT CreateTemporary(const kit::WString &path, FileHandle &file, std::unique_ptr<TemporaryFile> &temporary)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        kit::WString name = TemporaryName(path);
        if (Faulted(CatalogueWriteStep::Create)) return LastError();
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file = FileHandle(handle);
            temporary = std::make_unique<TemporaryFile>(std::move(name));
            return S_OK;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return AtlHresultFromLastError();
    }
    return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

HRESULT WriteAll(const FileHandle &file, const std::string &bytes)
{
    size_t offset = 0;
    while (offset < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - offset, kChunk));
        DWORD written = 0;
        if (Faulted(CatalogueWriteStep::Write)) return LastError();
        if (!WriteFile(file.Get(), bytes.data() + offset, chunk, &written, nullptr)) return LastError();
        // A write that reports success but wrote less.
        if (written != chunk) return HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL);
        offset += written;
    }
    return S_OK;
}

// The attributes a user sets on a file and a new file does not get by itself. Read-only is not
// among them: a read-only file is never replaced, as the rename over it fails.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// Gives successor the attributes and the security descriptor (owner, group, DACL) of
// original, so that a replacement does not take the writer's defaults: a writer with a narrow
// umask, or without an administrator's explicit ACL, would otherwise shut other users out.
// Nothing to keep when original is not there.
HRESULT KeepRights(const kit::WString &original, const kit::WString &successor)
{
    const DWORD attributes = GetFileAttributesW(original.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return IsMissing(GetLastError()) ? S_OK : LastError();
    const DWORD kept = attributes & kKeptAttributes;
    if (!SetFileAttributesW(successor.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL)) return LastError();
    return KeepFileRights(original, successor);
}

// The file a replace of path writes: path itself, or, when path is a symbolic link, the file
// it leads to, so that the link stays a link and its target gets the new bytes. A link that
// leads nowhere is not replaced: the failure of following it.
HRESULT ReplacedFile(const kit::WString &path, kit::WString &target)
{
    target = path;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return S_OK;
    FileHandle file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return LastError();
    std::vector<WCHAR> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return LastError();
        if (length < buffer.size()) {
            target.assign(buffer.data(), length);
            return S_OK;
        }
        buffer.resize(length);
    }
}

HRESULT RenameOver(const kit::WString &from, const kit::WString &to)
{
    HRESULT hr = S_OK;
    for (int attempt = 0, delay = kFirstReplaceDelayMs; attempt < kReplaceAttempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            delay *= 2;
        }
        if (Faulted(CatalogueWriteStep::Replace)) {
            hr = LastError();
        } else if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return S_OK;
        } else {
            hr = LastError();
        }
        if (!IsTransientReplaceError(hr)) break;
    }
    return hr;
}

// The size of the open file, 0 when it cannot be told; bounded so that a size beyond what this
// process could hold only makes room in steps.
size_t FileSizeHint(const FileHandle &file)
{
    DWORD high = 0;
    SetLastError(ERROR_SUCCESS);
    const DWORD low = GetFileSize(file.Get(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return 0;
    const ULONGLONG size = (static_cast<ULONGLONG>(high) << 32) | low;
    return size < kLargestRead ? static_cast<size_t>(size) : kLargestRead;
}

} // namespace

bool SameContent(const CatalogueBytes &a, const CatalogueBytes &b) noexcept
{
    if (a.status != b.status) return false;
    if (!a.bytes || !b.bytes) return !a.bytes && !b.bytes;
    return a.bytes == b.bytes || *a.bytes == *b.bytes;
}

CatalogueBytes ReadCatalogueFile(const kit::WString &path) { return ReadCatalogueFile(path, nullptr); }

CatalogueBytes ReadCatalogueFile(const kit::WString &path, const boost::shared_ptr<const std::string> &known)
{
    CatalogueBytes result;
    // Sharing delete too: a reader must never make a writer's rename fail.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file.IsValid()) {
        DWORD error = GetLastError();
        result.status = IsMissing(error) ? S_FALSE : AtlHresultFromLastError();
        return result;
    }
    // A FIFO or a device in the file's place would hold the reader, or feed it without end.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        result.status = HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE);
        return result;
    }
    auto bytes = boost::make_shared<std::string>();
    if (known) {
        // Compared chunk by chunk with what the caller already holds: an unchanged file is
        // read without building a copy of it.
        std::unique_ptr<char[]> chunk(new char[kChunk]);
        size_t matched = 0;
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(file.Get(), chunk.get(), kChunk, &read, nullptr)) {
                result.status = LastError();
                return result;
            }
            if (read == 0 && matched == known->size()) {
                result.status = S_OK;
                result.bytes = known;
                return result;
            }
            if (read == 0 || matched + read > known->size() || known->compare(matched, read, chunk.get(), read) != 0) {
                bytes->assign(*known, 0, matched);
                bytes->append(chunk.get(), read);
                if (read == 0) {
                    result.status = S_OK;
                    result.bytes = std::move(bytes);
                    return result;
                }
                break;
            }
            matched += read;
        }
    }
    // The size only tells how much room to make: the file may grow or shrink while it is read,
    // and reading goes on until the end, as far as it is then.
    // Room for the whole file (bytes may hold its start already) and one byte more, so that
    // the read that finds its end needs no more.
    bytes->reserve(std::max(bytes->size(), FileSizeHint(file)) + 1);
    for (;;) {
        const size_t used = bytes->size();
        const size_t room = std::min<size_t>(bytes->capacity() > used ? bytes->capacity() - used : kChunk, kLargestRead);
        bytes->resize(used + room);
        DWORD read = 0;
        if (!ReadFile(file.Get(), bytes->data() + used, static_cast<DWORD>(room), &read, nullptr)) {
            result.status = LastError();
            return result;
        }
        bytes->resize(used + read);
        if (read == 0) break;
    }
    result.status = S_OK;
    result.bytes = std::move(bytes);
    return result;
}

namespace {

// Replaces the file at path (no link followed: a link there is itself replaced) with bytes;
// the new file gets the rights of rightsFrom (none kept when there is no such file).
HRESULT ReplaceWith(const kit::WString &path, const std::string &bytes, const kit::WString &rightsFrom)
{
    RemoveStaleTemporaries(path);
    // Declared first so that it is removed after the handle on it is closed.
    std::unique_ptr<TemporaryFile> temporary;
    FileHandle file;
    HRESULT hr = CreateTemporary(path, file, temporary);
    if (FAILED(hr)) return hr;
    hr = WriteAll(file, bytes);
    if (FAILED(hr)) return hr;
    if (Faulted(CatalogueWriteStep::Flush) || !FlushFileBuffers(file.Get())) return LastError();
    hr = Faulted(CatalogueWriteStep::Close) ? LastError() : file.Close();
    if (FAILED(hr)) return hr;
    hr = KeepRights(rightsFrom, temporary->Path());
    if (FAILED(hr)) return hr;
    if (auto hook = g_beforeRename.load()) hook();
    hr = RenameOver(temporary->Path(), path);
    if (SUCCEEDED(hr)) {
        temporary->Renamed();
        g_replacements.fetch_add(1, std::memory_order_relaxed);
    }
    return hr;
}

} // namespace

HRESULT ReplaceCatalogueFile(const kit::WString &link, const std::string &bytes)
{
    kit::WString path;
    HRESULT hr = ReplacedFile(link, path);
    if (FAILED(hr)) return hr;
    return ReplaceWith(path, bytes, path);
}

HRESULT ReplaceFileBesideCatalogue(const kit::WString &path, const std::string &bytes, const kit::WString &rightsFrom)
{
    return ReplaceWith(path, bytes, rightsFrom);
}

unsigned long CatalogueReplacementsForTesting() noexcept { return g_replacements.load(std::memory_order_relaxed); }

void InjectCatalogueWriteFaultForTesting(CatalogueWriteStep step, DWORD error)
{
    g_faultError.store(error);
    g_faultStep.store(error ? static_cast<int>(step) : -1);
}

void SetBeforeCatalogueRenameForTesting(void (*hook)()) { g_beforeRename.store(hook); }
