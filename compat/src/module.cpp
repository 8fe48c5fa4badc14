// Modules through the dynamic loader. A handle is what dlopen returns, so loading a file that
// is already loaded gives the handle it already has, and the executable's handle is that of
// dlopen(NULL). The file of a handle comes from its link map; the executable's from /proc.
#include <windows.h>

#include "platform_error.h"
#include "utf.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using wincompat::FailWith;
using wincompat::Guarded;

HMODULE ToModule(void *handle) { return static_cast<HMODULE>(handle); }

// Loads and frees one at a time, as the Windows loader's own lock has them: the dynamic
// loader serializes them too, but with a lock that the thread sanitizer does not see, so that a
// module freed on one thread after another thread's last call into it would look like a race.
// Recursive, for a module whose static destructors free another.
std::recursive_mutex &LoaderLock()
{
    // Never destroyed: a thread may free a module while the process exits.
    static auto *lock = new std::recursive_mutex;
    return *lock;
}

// Why dlopen failed, in the terms of the Windows loader: a file that is not there (or a
// dependency that is not), a missing imported symbol, or something that is not a module.
DWORD LoadError(const std::string &path, const char *message)
{
    struct stat info;
    bool hasSlash = path.find('/') != std::string::npos;
    if (hasSlash && stat(path.c_str(), &info) != 0) return ERROR_MOD_NOT_FOUND;
    std::string text = message ? message : "";
    if (text.find("undefined symbol") != std::string::npos) return ERROR_PROC_NOT_FOUND;
    if (!hasSlash || text.find("No such file") != std::string::npos) return ERROR_MOD_NOT_FOUND;
    // A file the process may not read (or a dependency it may not) fails as on Windows.
    if (text.find("Permission denied") != std::string::npos || access(path.c_str(), R_OK) != 0) return ERROR_ACCESS_DENIED;
    return ERROR_BAD_FORMAT;
}

HMODULE Load(const std::string &path)
{
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The loader keeps the name it was given, and the module's file name must be a full path
    // as on Windows, whatever the working folder is later.
    std::string file = path;
    if (path[0] != '/' && path.find('/') != std::string::npos) {
        char *folder = getcwd(nullptr, 0);
        if (folder) {
            file = std::string(folder) + "/" + path;
            std::free(folder);
        }
    }
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) SetLastError(LoadError(file, dlerror()));
    return ToModule(handle);
}

std::string ExecutablePath()
{
    std::string path(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

link_map *ExecutableMap()
{
    static link_map *const map = [] {
        link_map *found = nullptr;
        if (void *self = dlopen(nullptr, RTLD_NOW)) {
            if (dlinfo(self, RTLD_DI_LINKMAP, &found) != 0) found = nullptr;
            dlclose(self);
        }
        return found;
    }();
    return map;
}

struct LinkMapSearch {
    const void *handle;
    bool found;
};

// Walks the loader's list of modules while dl_iterate_phdr holds the loader's lock, so that no
// module comes or goes meanwhile; only the first call does the walk.
int SearchLinkMaps(dl_phdr_info *, size_t, void *data)
{
    auto *search = static_cast<LinkMapSearch *>(data);
    for (link_map *map = ExecutableMap(); map; map = map->l_next)
        if (map == search->handle) search->found = true;
    return 1;
}

// A handle is known when it is one of the loader's modules; anything else is refused before
// the loader would follow it as a pointer.
link_map *KnownModule(HMODULE module)
{
    if (!module || !ExecutableMap()) return nullptr;
    LinkMapSearch search{module, false};
    dl_iterate_phdr(SearchLinkMaps, &search);
    return search.found ? reinterpret_cast<link_map *>(module) : nullptr;
}

bool IsExecutableMap(const link_map *map) { return map == ExecutableMap() || !map->l_name || !*map->l_name; }

// The file of a module handle (null for the executable); empty for a handle the loader does not know.
std::string ModulePath(HMODULE module)
{
    if (!module) return ExecutablePath();
    link_map *map = KnownModule(module);
    if (!map) return {};
    return IsExecutableMap(map) ? ExecutablePath() : std::string(map->l_name);
}

// Copies with the Windows rule: a path that does not fit is cut to nSize - 1 units and
// terminated, and the result is nSize with ERROR_INSUFFICIENT_BUFFER.
template <class Unit> DWORD CopyPath(const std::basic_string<Unit> &path, Unit *buffer, DWORD nSize)
{
    if (nSize == 0 || !buffer) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < nSize) {
        path.copy(buffer, path.size());
        buffer[path.size()] = 0;
        return static_cast<DWORD>(path.size());
    }
    path.copy(buffer, nSize - 1);
    buffer[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

template <class Unit> DWORD ModuleFileName(HMODULE module, Unit *buffer, DWORD nSize, std::basic_string<Unit> (*convert)(const std::string &))
{
    return Guarded<DWORD>(0, [&]() -> DWORD {
        std::string path = ModulePath(module);
        if (path.empty()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        return CopyPath(convert(path), buffer, nSize);
    });
}

std::u16string WidePath(const std::string &path) { return wincompat::ToUtf16(path.data(), path.size()); }
std::string SamePath(const std::string &path) { return path; }

struct NameSearch {
    const std::string *name;
    std::string file;
};

int SearchByFileName(dl_phdr_info *info, size_t, void *data)
{
    auto *search = static_cast<NameSearch *>(data);
    if (!info->dlpi_name || !*info->dlpi_name) return 0;
    std::string file = info->dlpi_name;
    std::string::size_type slash = file.rfind('/');
    if (file.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, *search->name) != 0) return 0;
    search->file = std::move(file);
    return 1;
}

// The file of a loaded module named by a path, or, as Windows names modules, by its file name
// alone; empty when no loaded module has that name.
std::string LoadedModuleFile(const std::string &name)
{
    if (name.find('/') != std::string::npos) return name;
    NameSearch search{&name, {}};
    dl_iterate_phdr(SearchByFileName, &search);
    return search.file;
}

// Gives the caller its own reference on the module of `address`, or only the handle.
BOOL ModuleFromAddress(const void *address, bool addReference, HMODULE *module)
{
    Dl_info info{};
    link_map *map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) || !map)
        return FailWith(ERROR_MOD_NOT_FOUND);
    void *handle = dlopen(IsExecutableMap(map) ? nullptr : map->l_name, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return FailWith(ERROR_MOD_NOT_FOUND);
    if (!addReference) dlclose(handle);
    *module = ToModule(handle);
    return TRUE;
}

} // namespace

STDAPI_(HMODULE) LoadLibraryW(LPCWSTR lpLibFileName)
{
    if (!lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Guarded<HMODULE>(nullptr, [&] { return Load(wincompat::ToUtf8(lpLibFileName)); });
}

STDAPI_(HMODULE) LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags)
{
    constexpr DWORD searchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    // As on Windows, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR wants a full path.
    const bool needsFullPath = (dwFlags & LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR) != 0;
    if (!lpLibFileName || hFile || (dwFlags & ~searchFlags) || (needsFullPath && lpLibFileName[0] != u'/')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Guarded<HMODULE>(nullptr, [&] { return Load(wincompat::ToUtf8(lpLibFileName)); });
}

STDAPI_(HMODULE) LoadLibraryA(LPCSTR lpLibFileName)
{
    if (!lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Guarded<HMODULE>(nullptr, [&] { return Load(lpLibFileName); });
}

// Only the module's own exports count, as on Windows: dlsym would also find the symbols of
// the module's dependencies.
STDAPI_(FARPROC) GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (!lpProcName || IS_INTRESOURCE(lpProcName)) {
        // No module here exports by ordinal.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    link_map *map = hModule ? KnownModule(hModule) : ExecutableMap();
    if (!map) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void *symbol = dlsym(map, lpProcName);
    Dl_info info{};
    link_map *owner = nullptr;
    if (!symbol || !dladdr1(symbol, &info, reinterpret_cast<void **>(&owner), RTLD_DL_LINKMAP) || owner != map) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

STDAPI_(BOOL) FreeLibrary(HMODULE hLibModule)
{
    if (!KnownModule(hLibModule)) return FailWith(ERROR_INVALID_HANDLE);
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    return dlclose(hLibModule) == 0 ? TRUE : FailWith(ERROR_INVALID_HANDLE);
}

STDAPI_(HMODULE) GetModuleHandleW(LPCWSTR lpModuleName)
{
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, lpModuleName, &module) ? module : nullptr;
}

STDAPI_(BOOL) GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE *phModule)
{
    if (!phModule) return FailWith(ERROR_INVALID_PARAMETER);
    *phModule = nullptr;
    constexpr DWORD kKnownFlags = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                                  GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    if ((dwFlags & ~kKnownFlags) ||
        ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)))
        return FailWith(ERROR_INVALID_PARAMETER);
    bool addReference = !(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        if (!lpModuleName) return FailWith(ERROR_INVALID_PARAMETER);
        return ModuleFromAddress(lpModuleName, addReference, phModule);
    }
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        // Only modules already loaded have a handle; RTLD_NOLOAD never loads one.
        std::string name = lpModuleName ? LoadedModuleFile(wincompat::ToUtf8(lpModuleName)) : std::string();
        if (lpModuleName && name.empty()) return FailWith(ERROR_MOD_NOT_FOUND);
        void *handle = dlopen(lpModuleName ? name.c_str() : nullptr, RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return FailWith(ERROR_MOD_NOT_FOUND);
        if (!addReference) dlclose(handle);
        *phModule = ToModule(handle);
        return TRUE;
    });
}

STDAPI_(DWORD) GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    return ModuleFileName<char16_t>(hModule, lpFilename, nSize, WidePath);
}

STDAPI_(DWORD) GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    return ModuleFileName<char>(hModule, lpFilename, nSize, SamePath);
}
