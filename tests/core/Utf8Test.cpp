#include <gtest/gtest.h>

#include "core/Utf8.h"

namespace kvor::core {
namespace {

TEST(Utf8Test, ValidSequencesStayAndOtherBytesReadAsLatin1) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xc2\xb5m", "\xc2\xb5m"},                                // U+00B5 as UTF-8
        {"\xe2\x82\xac", "\xe2\x82\xac"},                          // U+20AC, three bytes
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                  // four bytes
        {"\xb5m", "\xc2\xb5m"},                                    // Latin-1 micro sign
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                          // overlong '/'
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},              // a surrogate
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // beyond U+10FFFF
        {"a\xe2\x82", "a\xc3\xa2\xc2\x82"},                        // cut short at the end
        {"\xe2(\xac", "\xc3\xa2(\xc2\xac"},                        // a continuation missing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8OrLatin1(c.in), c.out) << c.in;
        EXPECT_EQ(IsUtf8(c.in), c.in == c.out) << c.in;
        EXPECT_TRUE(IsUtf8(Utf8OrLatin1(c.in))) << c.in;
    }
}

}  // namespace
}  // namespace kvor::core
