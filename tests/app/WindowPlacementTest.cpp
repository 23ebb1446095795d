// Where the main window opens, against the screens attached now.
#include <gtest/gtest.h>

#include <ostream>

#include "app/WindowPlacement.h"

namespace kvor::app {
namespace {

// Passed for both size arguments of PlaceWindow, so it is the default and the minimum at once.
constexpr WinSize kDefault{780, 548};

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// which does not search there. Failures then read like 100,80 820x600.
void PrintTo(const WinRect& r, std::ostream* os) {
    *os << r.x << ',' << r.y << ' ' << r.width << 'x' << r.height;
}

namespace {

// A laptop panel and, to its right, a larger monitor; both less a panel at the top.
const std::vector<WinRect> kScreens{{0, 24, 1280, 776}, {1280, 0, 1920, 1080}};

// An empty position or size stands for one that was not remembered.
struct PlacementCase {
    const char* what;
    std::optional<WinPoint> position;
    std::optional<WinSize> size;
    WinRect expected;
};

TEST(WindowPlacementTest, RememberedPlacementIsMadeToFitTheScreensOfNow) {
    // The first screen spans y 24 to 800, so a 600 high window at 500 moves up to 200. Centring
    // the default gives x (1280 - 780) / 2 = 250 and y 24 + (776 - 548) / 2 = 138. The window at x
    // 1000 has 280 of its 820 pixels on the first screen and 540 on the second, so it moves to
    // 1280.
    const PlacementCase cases[] = {
        {"fits as it is", WinPoint{100, 80}, WinSize{820, 600}, {100, 80, 820, 600}},
        {"on the second monitor", WinPoint{1500, 200}, WinSize{900, 700}, {1500, 200, 900, 700}},
        {"a height beyond any screen is cut to the screen and moved up",
         WinPoint{100, 80},
         WinSize{765, 99999999},
         {100, 24, 780, 776}},
        {"hanging over the bottom is moved up",
         WinPoint{100, 500},
         WinSize{820, 600},
         {100, 200, 820, 600}},
        {"mostly on the second monitor goes there whole",
         WinPoint{1000, 300},
         WinSize{820, 600},
         {1280, 300, 820, 600}},
        {"smaller than the minimum grows to it",
         WinPoint{50, 50},
         WinSize{200, 100},
         {50, 50, 780, 548}},
        {"a monitor that has gone: default size centred on the first",
         WinPoint{4000, 3000},
         WinSize{820, 600},
         {250, 138, 780, 548}},
        {"far left of every screen", WinPoint{-5000, 100}, WinSize{820, 600}, {250, 138, 780, 548}},
        {"a size of zero: default size centred",
         WinPoint{100, 80},
         WinSize{0, 600},
         {250, 138, 780, 548}},
        {"a size without a position is centred",
         std::nullopt,
         WinSize{1000, 700},
         {140, 62, 1000, 700}},
        {"first start uses most of the screen", std::nullopt, std::nullopt, {128, 102, 1024, 620}},
    };
    for (const PlacementCase& c : cases) {
        EXPECT_EQ(PlaceWindow(c.position, c.size, kScreens, kDefault, kDefault), c.expected)
            << c.what;
    }
}

TEST(WindowPlacementTest, ScreenSmallerThanTheMinimumGetsTheWholeScreen) {
    // 1920 x 1080 at 200 % scaling: 960 x 540 device-independent pixels, less a panel.
    const std::vector<WinRect> scaled{{0, 27, 960, 513}};
    // The screen's height wins over the minimum: 548 does not fit into 513.
    EXPECT_EQ(FirstStartSize(scaled.front(), kDefault).height, 513);
    // The remembered y of 0 lies above the usable area, so the window also moves down to 27.
    EXPECT_EQ(PlaceWindow(WinPoint{0, 0}, kDefault, scaled, kDefault, kDefault),
              (WinRect{0, 27, 780, 513}));
    // Centred across the width: (960 - 780) / 2 = 90.
    EXPECT_EQ(PlaceWindow(std::nullopt, std::nullopt, scaled, kDefault, kDefault),
              (WinRect{90, 27, 780, 513}));
}

}  // namespace
}  // namespace kvor::app
