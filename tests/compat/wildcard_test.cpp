#include "kit/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WildcardCase {
    const WCHAR *pattern;
    const WCHAR *name;
    bool matches;
};

const WildcardCase kCases[] = {
    // A star is any run, also an empty one.
    {OLESTR("*"), OLESTR("anything.dll"), true},
    {OLESTR("*"), OLESTR(""), true},
    {OLESTR("a*"), OLESTR("a"), true},
    {OLESTR("*b"), OLESTR("ab"), true},
    {OLESTR("*b"), OLESTR("ba"), false},
    {OLESTR("a*c*e"), OLESTR("abcde"), true},
    {OLESTR("a*c*e"), OLESTR("abcdef"), false},
    {OLESTR("**"), OLESTR("x"), true},
    // A question mark is exactly one character.
    {OLESTR("a?c"), OLESTR("abc"), true},
    {OLESTR("a?c"), OLESTR("ac"), false},
    {OLESTR("a?c"), OLESTR("a.c"), true},
    {OLESTR("???"), OLESTR("abcd"), false},
    // Letters match without regard to ASCII case, other characters exactly.
    {OLESTR("*.DLL"), OLESTR("plugin.dll"), true},
    {OLESTR("Plugin.dll"), OLESTR("PLUGIN.DLL"), true},
    {OLESTR("caf\u00E9"), OLESTR("CAF\u00C9"), false},
    {OLESTR("caf\u00E9"), OLESTR("caf\u00E9"), true},
    // An extension pattern wants the last extension.
    {OLESTR("*.dll"), OLESTR("plugin.dll"), true},
    {OLESTR("*.dll"), OLESTR("a.b.dll"), true},
    {OLESTR("*.dll"), OLESTR("plugin.dll.bak"), false},
    {OLESTR("*.dll"), OLESTR("plugindll"), false},
    {OLESTR("*.dll"), OLESTR(".dll"), true},
    // Without the dot the letters are only a suffix.
    {OLESTR("*dll"), OLESTR("plugin.dll"), true},
    {OLESTR("*dll"), OLESTR("plugindll"), true},
    {OLESTR("*dll"), OLESTR("dll.txt"), false},
    // "*.*" and a pattern ending in ".*" also take names without a dot.
    {OLESTR("*.*"), OLESTR("noextension"), true},
    {OLESTR("*.*"), OLESTR("a.b"), true},
    {OLESTR("*.*"), OLESTR("a.b.c"), true},
    {OLESTR("*.*"), OLESTR("."), true},
    {OLESTR("*.*"), OLESTR(".."), true},
    {OLESTR("readme.*"), OLESTR("readme"), true},
    {OLESTR("readme.*"), OLESTR("readme.txt"), true},
    {OLESTR("readme.*"), OLESTR("readmetxt"), false},
    // A pattern ending in "." takes names without an extension.
    {OLESTR("*."), OLESTR("noextension"), true},
    {OLESTR("*."), OLESTR("a.b"), false},
    {OLESTR("readme."), OLESTR("readme"), true},
    {OLESTR("readme."), OLESTR("readme.txt"), false},
    // A dot in the middle is a dot.
    {OLESTR("a.*b"), OLESTR("a.xb"), true},
    {OLESTR("a.*b"), OLESTR("ab"), false},
    // The special entries follow the same rules.
    {OLESTR("*"), OLESTR("."), true},
    {OLESTR("*"), OLESTR(".."), true},
    {OLESTR("*.dll"), OLESTR("."), false},
    {OLESTR("*.dll"), OLESTR(".."), false},
};

TEST(WildcardMatch, WindowsRules)
{
    for (const WildcardCase &c : kCases) {
        EXPECT_EQ(c.matches ? TRUE : FALSE, WincompatMatchFileName(c.pattern, c.name))
            << "pattern of " << kit::WString(c.pattern).size() << " units, name of " << kit::WString(c.name).size()
            << " units, case " << (&c - kCases);
    }
}

TEST(WildcardMatch, ManyStarsStayFast)
{
    kit::WString pattern(60, u'*');
    pattern += u'b';
    kit::WString name(250, u'a');
    EXPECT_FALSE(WincompatMatchFileName(pattern.c_str(), name.c_str()));
}

} // namespace
