// printf-style formatting of UTF-16 formats with the Microsoft conversions: %s is a wide
// string, %S a narrow one, and 'l' means 32 bits, as LONG and DWORD are. Numbers are laid out
// by the C library's snprintf; strings and characters are padded here, in UTF-16 units.
#include <windows.h>

#include "utf.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

enum class Size { Default, Char, Short, Long32, Long64, Pointer, Max };

struct FormatItem {
    std::string flags;
    bool leftAlign = false;
    bool zeroPad = false;
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
    bool narrow = false;  // 'h' on %c and %s
    bool wide = false;    // 'l' or 'w' on %c and %s
};

class Formatter {
public:
    Formatter(const char16_t *format, va_list args) : m_p(format) { va_copy(m_args, args); }
    ~Formatter() { va_end(m_args); }
    Formatter(const Formatter &) = delete;
    Formatter &operator=(const Formatter &) = delete;

    std::u16string Run()
    {
        while (*m_p) {
            if (*m_p != u'%') {
                m_out += *m_p++;
                continue;
            }
            const char16_t *start = m_p++;
            if (!Conversion()) m_out.append(start, m_p);  // shown as written when not understood
        }
        return std::move(m_out);
    }

private:
    int Number()
    {
        int value = 0;
        while (*m_p >= u'0' && *m_p <= u'9') {
            if (value < 100000) value = value * 10 + (*m_p - u'0');
            ++m_p;
        }
        return value;
    }

    bool StartsWith(const char16_t *text) const
    {
        for (size_t i = 0; text[i]; ++i)
            if (m_p[i] != text[i]) return false;
        return true;
    }

    void ParseSize(FormatItem &item)
    {
        struct SizeRow {
            const char16_t *text;
            Size size;
        };
        static constexpr SizeRow kSizes[] = {
            {u"I64", Size::Long64}, {u"I32", Size::Long32}, {u"hh", Size::Char},  {u"ll", Size::Long64},
            {u"I", Size::Pointer},  {u"h", Size::Short},    {u"l", Size::Long32}, {u"L", Size::Long64},
            {u"q", Size::Long64},   {u"z", Size::Pointer},  {u"t", Size::Pointer}, {u"j", Size::Max},
            {u"w", Size::Long32},
        };
        for (const SizeRow &row : kSizes) {
            if (!StartsWith(row.text)) continue;
            m_p += std::char_traits<char16_t>::length(row.text);
            item.size = row.size;
            item.narrow = row.text[0] == u'h';
            item.wide = row.text[0] == u'l' || row.text[0] == u'w';
            return;
        }
    }

    bool Conversion()
    {
        FormatItem item;
        for (;; ++m_p) {
            char16_t c = *m_p;
            if (c == u'-') item.leftAlign = true;
            else if (c == u'0') item.zeroPad = true;
            else if (c != u'+' && c != u' ' && c != u'#') break;
            item.flags += static_cast<char>(c);
        }
        if (*m_p == u'*') {
            ++m_p;
            item.width = va_arg(m_args, int);
            if (item.width < 0) {
                item.leftAlign = true;
                item.flags += '-';
                item.width = -item.width;
            }
        } else if (*m_p >= u'0' && *m_p <= u'9') {
            item.width = Number();
        }
        if (*m_p == u'.') {
            ++m_p;
            if (*m_p == u'*') {
                ++m_p;
                item.precision = va_arg(m_args, int);
            } else {
                item.precision = Number();
            }
        }
        ParseSize(item);
        char16_t conversion = *m_p;
        if (!conversion) return false;
        ++m_p;
        switch (conversion) {
        case u'%': m_out += u'%'; return true;
        case u'd': case u'i': Signed(item, static_cast<char>(conversion)); return true;
        case u'u': case u'o': case u'x': case u'X': Unsigned(item, static_cast<char>(conversion)); return true;
        case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
            Floating(item, static_cast<char>(conversion));
            return true;
        case u'p': Pointer(item); return true;
        case u'c': Character(item, item.narrow); return true;
        case u'C': Character(item, !item.wide); return true;
        case u's': String(item, item.narrow); return true;
        case u'S': String(item, !item.wide); return true;
        default: return false;
        }
    }

    // Lays out one number with snprintf, given the value already widened to 64 bits.
    template <class T> void Snprintf(const FormatItem &item, const char *lengthModifier, char conversion, T value)
    {
        std::string format = "%" + item.flags + "*";
        if (item.precision >= 0) format += ".*";
        format += lengthModifier;
        format += conversion;
        int width = item.width < 0 ? 0 : item.width;
        char small[128];
        int n = item.precision >= 0 ? std::snprintf(small, sizeof small, format.c_str(), width, item.precision, value)
                                    : std::snprintf(small, sizeof small, format.c_str(), width, value);
        if (n < 0) return;
        if (static_cast<size_t>(n) < sizeof small) {
            m_out.append(small, small + n);
            return;
        }
        std::string large(static_cast<size_t>(n) + 1, '\0');
        if (item.precision >= 0) std::snprintf(large.data(), large.size(), format.c_str(), width, item.precision, value);
        else std::snprintf(large.data(), large.size(), format.c_str(), width, value);
        m_out.append(large.begin(), large.begin() + n);
    }

    void Signed(const FormatItem &item, char conversion)
    {
        long long value = 0;
        switch (item.size) {
        case Size::Char: value = static_cast<signed char>(va_arg(m_args, int)); break;
        case Size::Short: value = static_cast<short>(va_arg(m_args, int)); break;
        case Size::Default: case Size::Long32: value = va_arg(m_args, int32_t); break;
        case Size::Long64: value = va_arg(m_args, long long); break;
        case Size::Pointer: value = va_arg(m_args, intptr_t); break;
        case Size::Max: value = va_arg(m_args, intmax_t); break;
        }
        Snprintf(item, "ll", conversion, value);
    }

    void Unsigned(const FormatItem &item, char conversion)
    {
        unsigned long long value = 0;
        switch (item.size) {
        case Size::Char: value = static_cast<unsigned char>(va_arg(m_args, unsigned)); break;
        case Size::Short: value = static_cast<unsigned short>(va_arg(m_args, unsigned)); break;
        case Size::Default: case Size::Long32: value = va_arg(m_args, uint32_t); break;
        case Size::Long64: value = va_arg(m_args, unsigned long long); break;
        case Size::Pointer: value = va_arg(m_args, uintptr_t); break;
        case Size::Max: value = va_arg(m_args, uintmax_t); break;
        }
        Snprintf(item, "ll", conversion, value);
    }

    void Floating(const FormatItem &item, char conversion) { Snprintf(item, "", conversion, va_arg(m_args, double)); }

    // As the Microsoft library: upper-case hexadecimal, as many digits as a pointer has.
    void Pointer(const FormatItem &item)
    {
        FormatItem layout = item;
        layout.precision = static_cast<int>(2 * sizeof(void *));
        layout.flags.clear();
        if (item.leftAlign) layout.flags = "-";
        Snprintf(layout, "ll", 'X', static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(m_args, void *))));
    }

    void Pad(const FormatItem &item, const std::u16string &text)
    {
        size_t width = item.width < 0 ? 0 : static_cast<size_t>(item.width);
        size_t fill = width > text.size() ? width - text.size() : 0;
        if (item.leftAlign) {
            m_out += text;
            m_out.append(fill, u' ');
        } else {
            m_out.append(fill, item.zeroPad ? u'0' : u' ');
            m_out += text;
        }
    }

    void Character(const FormatItem &item, bool narrow)
    {
        unsigned value = va_arg(m_args, unsigned);
        char16_t unit;
        if (narrow) {
            unsigned char byte = static_cast<unsigned char>(value);
            // A lone byte above ASCII is part of a UTF-8 sequence and means nothing alone.
            unit = byte < 0x80 ? byte : static_cast<char16_t>(wincompat::kReplacementCharacter);
        } else {
            unit = static_cast<char16_t>(value);
        }
        Pad(item, std::u16string(1, unit));
    }

    void String(const FormatItem &item, bool narrow)
    {
        std::u16string text;
        if (narrow) {
            const char *s = va_arg(m_args, const char *);
            text = s ? wincompat::ToUtf16(s) : u"(null)";
        } else {
            const char16_t *s = va_arg(m_args, const char16_t *);
            if (!s) {
                text = u"(null)";
            } else if (item.precision >= 0) {
                size_t n = 0;
                while (n < static_cast<size_t>(item.precision) && s[n]) ++n;
                text.assign(s, n);
            } else {
                text = s;
            }
        }
        if (item.precision >= 0 && text.size() > static_cast<size_t>(item.precision)) text.resize(static_cast<size_t>(item.precision));
        Pad(item, text);
    }

    const char16_t *m_p;
    va_list m_args;
    std::u16string m_out;
};

} // namespace

EXTERN_C WINCOMPAT_API int wincompat_vsnwprintf(char16_t *buffer, size_t count, const char16_t *format, va_list args)
{
    if (!format || (count > 0 && !buffer)) return -1;
    try {
        std::u16string text = Formatter(format, args).Run();
        if (count > 0) {
            size_t n = text.size() < count ? text.size() : count - 1;
            text.copy(buffer, n);
            buffer[n] = 0;
        }
        return text.size() > INT32_MAX ? -1 : static_cast<int>(text.size());
    } catch (...) {
        return -1;
    }
}

EXTERN_C WINCOMPAT_API int wincompat_vfwprintf(FILE *stream, const char16_t *format, va_list args)
{
    if (!stream || !format) return -1;
    try {
        std::u16string text = Formatter(format, args).Run();
        std::string bytes = wincompat::ToUtf8(text.data(), text.size());
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return -1;
        return text.size() > INT32_MAX ? -1 : static_cast<int>(text.size());
    } catch (...) {
        return -1;
    }
}
