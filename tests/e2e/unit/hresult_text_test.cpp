// HRESULTs as the tool reports them: the code, then a text, on one line.
#include "tools/zrpb/hresult_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zrpb {
namespace {

using ::testing::Not;
using ::testing::HasSubstr;

TEST(HresultText, CodeAndTextOnOneLine)
{
    EXPECT_EQ(HresultText(REGDB_E_CLASSNOTREG), "0x80040154 Class not registered");
    EXPECT_EQ(HresultText(S_FALSE).substr(0, 10), "0x00000001");
    const std::string invalid = HresultText(E_INVALIDARG);
    EXPECT_THAT(invalid, ::testing::StartsWith("0x80070057 "));
    EXPECT_THAT(invalid, Not(HasSubstr("\n")));
    EXPECT_THAT(invalid, Not(HasSubstr("\r")));
}

} // namespace
} // namespace zrpb
