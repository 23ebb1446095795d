/*
 * Checks what ShowBranding puts into the window for each variant, using a fake window that records
 * the area colour, the logo and the text lines. The texts are compared by index, so the order in
 * which they are added is part of what is tested: firm lines first, then title, then version.
 */
#include <gtest/gtest.h>

#include "app/Branding.h"
#include "support/Fakes.h"

namespace kvor::app {

using namespace core;

using core::BrandingText;
using core::IdentityTexts;
namespace {

using test::FakeUi;

// The expected look of one variant. The line count includes title and version, so 5 means three
// firm lines and 2 means none.
struct Look {
    int variant;
    std::uint32_t area, text;
    std::string logo;
    int logoLeft, logoTop;
    std::size_t lines;
    BrandingPlace title, version;
};

TEST(Branding, EachVariantSetsColoursLogoAndLinesInOrder) {
    const Look looks[] = {
        {0, 0xFFFFFF, 0x808080, "", 0, 0, 2, {30, 25, 18}, {175, 30, 12}},
        {1, 0xFFFFFF, 0x000000, "logo_dravon.bmp", 700, 10, 5, {30, 25, 18}, {175, 30, 12}},
        {2, 0x0080FF, 0xFFFFFF, "logo_pellim.bmp", 300, 10, 5, {300, 35, 18}, {450, 42, 11}},
        {3, 0xFFFFFF, 0x808080, "logo_quorra.bmp", 680, 7, 5, {270, 38, 18}, {400, 44, 12}},
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.variant);
        // A new fake for each variant, so nothing recorded for the previous one can satisfy a
        // check.
        FakeUi ui;
        ShowBranding(ui, IdentityTexts{}, l.variant);
        EXPECT_EQ(ui.brandingColour, l.area);
        EXPECT_EQ(ui.logo, l.logo);  // empty: hidden
        if (!l.logo.empty()) {
            EXPECT_EQ(std::pair(ui.logoLeft, ui.logoTop), std::pair(l.logoLeft, l.logoTop));
        }
        // Must stop the test on a mismatch, because the indexes below rely on this count.
        ASSERT_EQ(ui.brandingTexts.size(), l.lines);
        for (const BrandingText& t : ui.brandingTexts) {
            EXPECT_EQ(t.background, l.area);
            EXPECT_EQ(t.colour, l.text);
            EXPECT_EQ(t.tooltip, "Build: V4.1.0  17/Jun/2015");
        }
        // Title and version are the last two texts: indexes 3 and 4 of five, 0 and 1 of two.
        const BrandingText& title = ui.brandingTexts[l.lines - 2];
        const BrandingText& version = ui.brandingTexts[l.lines - 1];
        EXPECT_EQ(title.text, "K-VOR-MX-Scope");
        EXPECT_EQ(std::tuple(title.left, title.top, title.size),
                  std::tuple(l.title.left, l.title.top, l.title.size));
        EXPECT_EQ(version.text, "V4.1");
        EXPECT_EQ(std::tuple(version.left, version.top, version.size),
                  std::tuple(l.version.left, l.version.top, l.version.size));
        // Adding 2 on the left avoids an unsigned subtraction; with two lines the loop does not
        // run.
        for (std::size_t line = 0; line + 2 < l.lines; ++line)
            EXPECT_EQ(ui.brandingTexts[line].text, FirmText(l.variant, static_cast<int>(line)));
    }
}

TEST(Branding, FirmLinesAreNameTelephoneAndWebAddress) {
    FakeUi ui;
    ShowBranding(ui, IdentityTexts{}, 2);
    ASSERT_EQ(ui.brandingTexts.size(), 5u);
    EXPECT_EQ(std::tuple(ui.brandingTexts[0].left, ui.brandingTexts[0].top), std::tuple(15, 10));
    EXPECT_EQ(std::tuple(ui.brandingTexts[1].left, ui.brandingTexts[1].top), std::tuple(15, 25));
    EXPECT_EQ(std::tuple(ui.brandingTexts[2].left, ui.brandingTexts[2].top), std::tuple(15, 40));
    EXPECT_NE(ui.brandingTexts[1].text.find("Tel."), std::string::npos);
    // Searching backwards from position 0 can match just at the start, so 0 means the text begins
    // with the prefix.
    EXPECT_EQ(ui.brandingTexts[2].text.rfind("www.", 0), 0u);
}

TEST(Branding, OtherVariantsDoNothing) {
    for (int variant : {-1, 4, 99}) {
        FakeUi ui;
        ShowBranding(ui, IdentityTexts{}, variant);
        // Differs from the empty name of a hidden logo, so even hiding the logo would fail here.
        EXPECT_EQ(ui.logo, "(none)");
        EXPECT_EQ(ui.brandingColour, 0u);
        EXPECT_TRUE(ui.brandingTexts.empty());
    }
}

}  // namespace
}  // namespace kvor::app
