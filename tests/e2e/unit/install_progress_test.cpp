// The progress line of an installation with workers: the figures, the modules in flight, and
// a line cut to the terminal's width without cutting a character in two.
#include "tools/zrpb/install_progress.h"

#include <gtest/gtest.h>

namespace {

using zrpb::InstallProgress;

size_t Characters(const std::string &text)
{
    size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

TEST(InstallProgressTest, ShowsTheFiguresAndEveryModuleInFlight)
{
    EXPECT_EQ(InstallProgress::Text(10, 100, 0, {}, 0), "[10/100]");
    EXPECT_EQ(InstallProgress::Text(100, 1000, 50, {"/a.so", "/b.so"}, 0), "[100/1000] 50/s, 18 s left: /a.so | /b.so");
}

TEST(InstallProgressTest, TheLineFitsTheTerminal)
{
    const std::string wide = "/plugins/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.so";
    for (unsigned width : {10u, 20u, 25u, 26u, 27u, 80u}) {
        const std::string line = InstallProgress::Text(5, 10, 0, {wide, wide}, width);
        EXPECT_LE(Characters(line), width - 1) << width;
        // No character cut in two: the line is a prefix of the whole one, ending on a boundary.
        const std::string whole = InstallProgress::Text(5, 10, 0, {wide, wide}, 0);
        EXPECT_EQ(whole.compare(0, line.size(), line), 0);
        EXPECT_TRUE(line.size() == whole.size() || (static_cast<unsigned char>(whole[line.size()]) & 0xC0) != 0x80) << width;
    }
}

} // namespace
