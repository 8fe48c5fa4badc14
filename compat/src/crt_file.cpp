// _wfopen_s and _wfopen: UTF-16 paths and modes for the C library's streams.
#include <windows.h>

#include "utf.h"

#include <cerrno>
#include <string>

namespace {

// Translates a Microsoft mode into a C library one: 't' (text) is the default and dropped,
// since no line ends are translated here; 'b' is kept as harmless.
bool TranslateMode(const WCHAR *mode, std::string &out)
{
    if (*mode != u'r' && *mode != u'w' && *mode != u'a') return false;
    bool write = *mode == u'w';
    out.assign(1, static_cast<char>(*mode++));
    bool plus = false, binary = false, text = false, exclusive = false;
    for (; *mode; ++mode) {
        bool *seen = nullptr;
        switch (*mode) {
        case u'+': seen = &plus; break;
        case u'b': seen = &binary; break;
        case u't': seen = &text; break;
        case u'x': seen = write ? &exclusive : nullptr; break;
        default: break;
        }
        if (!seen || *seen) return false;
        *seen = true;
    }
    if (binary && text) return false;
    if (plus) out += '+';
    if (binary) out += 'b';
    if (exclusive) out += 'x';
    return true;
}

} // namespace

STDAPI_(errno_t) _wfopen_s(FILE **pFile, const WCHAR *filename, const WCHAR *mode)
{
    if (!pFile) return EINVAL;
    *pFile = nullptr;
    if (!filename || !mode || !*filename) return EINVAL;
    try {
        std::string narrowMode;
        if (!TranslateMode(mode, narrowMode)) return EINVAL;
        std::string path = wincompat::ToUtf8(filename);
        errno = 0;
        *pFile = std::fopen(path.c_str(), (narrowMode + "e").c_str());
        if (!*pFile) return errno ? errno : EINVAL;
        return 0;
    } catch (...) {
        return ENOMEM;
    }
}

STDAPI_(FILE *) _wfopen(const WCHAR *filename, const WCHAR *mode)
{
    FILE *file = nullptr;
    errno_t error = _wfopen_s(&file, filename, mode);
    if (error) errno = error;
    return file;
}
