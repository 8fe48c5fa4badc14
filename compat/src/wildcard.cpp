// File-name matching with the rules of the Windows file search. Before matching, the pattern
// is read as the Windows search reads it: a '*' right before a '.' may not run over the last
// dot of the name, and a '.' at the end or before a '*' may also match the end of the name.
// So "*.*" matches every name, "a.*" also "a", and "*." only names without a dot.
#include <windows.h>

#include <vector>

namespace {

enum class Token { Literal, Star, StarBeforeDot, Question, DotOrEnd };

struct Element {
    Token token;
    WCHAR c;
};

WCHAR FoldAscii(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c; }

std::vector<Element> Compile(const WCHAR *pattern)
{
    std::vector<Element> elements;
    for (const WCHAR *p = pattern; *p; ++p) {
        switch (*p) {
        case u'*': elements.push_back({p[1] == u'.' ? Token::StarBeforeDot : Token::Star, 0}); break;
        case u'?': elements.push_back({Token::Question, 0}); break;
        case u'.':
            elements.push_back(p[1] == 0 || p[1] == u'*' ? Element{Token::DotOrEnd, u'.'} : Element{Token::Literal, u'.'});
            break;
        default: elements.push_back({Token::Literal, FoldAscii(*p)}); break;
        }
    }
    return elements;
}

// matches(e, n): pattern elements from e on match the name from n on. Filled from the ends
// backwards, so each cell looks only at cells already known: no backtracking.
bool Match(const std::vector<Element> &pattern, const WCHAR *name)
{
    size_t nameLength = wcslen(name);
    size_t lastDot = nameLength;  // none
    for (size_t i = 0; i < nameLength; ++i)
        if (name[i] == u'.') lastDot = i;
    size_t width = nameLength + 1;
    std::vector<char> matches((pattern.size() + 1) * width, 0);
    auto at = [&](size_t e, size_t n) -> char & { return matches[e * width + n]; };
    at(pattern.size(), nameLength) = 1;
    for (size_t e = pattern.size(); e-- > 0;) {
        const Element &element = pattern[e];
        for (size_t n = width; n-- > 0;) {
            bool more = n < nameLength;
            bool result = false;
            switch (element.token) {
            case Token::Literal: result = more && FoldAscii(name[n]) == element.c && at(e + 1, n + 1); break;
            case Token::Question: result = more && at(e + 1, n + 1); break;
            case Token::Star: result = at(e + 1, n) || (more && at(e, n + 1)); break;
            case Token::StarBeforeDot: result = at(e + 1, n) || (more && n != lastDot && at(e, n + 1)); break;
            case Token::DotOrEnd: result = more ? name[n] == u'.' && at(e + 1, n + 1) : at(e + 1, n); break;
            }
            at(e, n) = result ? 1 : 0;
        }
    }
    return at(0, 0) != 0;
}

} // namespace

STDAPI_(BOOL) WincompatMatchFileName(LPCWSTR pattern, LPCWSTR name)
{
    if (!pattern || !name) return FALSE;
    try {
        return Match(Compile(pattern), name) ? TRUE : FALSE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
