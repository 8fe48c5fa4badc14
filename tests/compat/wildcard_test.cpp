#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct WildcardCase {
    const char16_t *pattern;
    const char16_t *name;
    bool matches;
};

const WildcardCase kCases[] = {
    // A star is any run, also an empty one.
    {u"*", u"anything.dll", true},
    {u"*", u"", true},
    {u"a*", u"a", true},
    {u"*b", u"ab", true},
    {u"*b", u"ba", false},
    {u"a*c*e", u"abcde", true},
    {u"a*c*e", u"abcdef", false},
    {u"**", u"x", true},
    // A question mark is exactly one character.
    {u"a?c", u"abc", true},
    {u"a?c", u"ac", false},
    {u"a?c", u"a.c", true},
    {u"???", u"abcd", false},
    // Letters match without regard to ASCII case, other characters exactly.
    {u"*.DLL", u"plugin.dll", true},
    {u"Plugin.dll", u"PLUGIN.DLL", true},
    {u"caf\u00E9", u"CAF\u00C9", false},
    {u"caf\u00E9", u"caf\u00E9", true},
    // An extension pattern wants the last extension.
    {u"*.dll", u"plugin.dll", true},
    {u"*.dll", u"a.b.dll", true},
    {u"*.dll", u"plugin.dll.bak", false},
    {u"*.dll", u"plugindll", false},
    {u"*.dll", u".dll", true},
    // Without the dot the letters are only a suffix.
    {u"*dll", u"plugin.dll", true},
    {u"*dll", u"plugindll", true},
    {u"*dll", u"dll.txt", false},
    // "*.*" and a pattern ending in ".*" also take names without a dot.
    {u"*.*", u"noextension", true},
    {u"*.*", u"a.b", true},
    {u"*.*", u"a.b.c", true},
    {u"*.*", u".", true},
    {u"*.*", u"..", true},
    {u"readme.*", u"readme", true},
    {u"readme.*", u"readme.txt", true},
    {u"readme.*", u"readmetxt", false},
    // A pattern ending in "." takes names without an extension.
    {u"*.", u"noextension", true},
    {u"*.", u"a.b", false},
    {u"readme.", u"readme", true},
    {u"readme.", u"readme.txt", false},
    // A dot in the middle is a dot.
    {u"a.*b", u"a.xb", true},
    {u"a.*b", u"ab", false},
    // The special entries follow the same rules.
    {u"*", u".", true},
    {u"*", u"..", true},
    {u"*.dll", u".", false},
    {u"*.dll", u"..", false},
};

TEST(WildcardMatch, WindowsRules)
{
    for (const WildcardCase &c : kCases) {
        EXPECT_EQ(c.matches ? TRUE : FALSE, WincompatMatchFileName(c.pattern, c.name))
            << "pattern of " << std::u16string(c.pattern).size() << " units, name of " << std::u16string(c.name).size()
            << " units, case " << (&c - kCases);
    }
}

TEST(WildcardMatch, ManyStarsStayFast)
{
    std::u16string pattern(60, u'*');
    pattern += u'b';
    std::u16string name(250, u'a');
    EXPECT_FALSE(WincompatMatchFileName(pattern.c_str(), name.c_str()));
}

} // namespace
