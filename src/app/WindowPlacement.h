#pragma once
// Where the main window opens: the placement the settings file remembers, made to fit the
// screens that are attached now, or a size that uses the room of the screen on a first start.
#include <optional>
#include <vector>

namespace kvor::app {

struct WinRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WinRect&) const = default;
};

struct WinSize {
    int width = 0, height = 0;
};

struct WinPoint {
    int x = 0, y = 0;
};

// Screen areas are the available areas (without panels and docks); the first is the primary
// screen. `position` is the frame's top-left corner, `size` the client size, each as the
// settings file gives it (absent when the file has none).
//
// - Neither given (first start): a size that uses most of the primary screen, at least
//   `minimum` where the screen holds it, centred.
// - A placement that overlaps a screen keeps its place on that screen, its size limited to
//   the screen and raised to `minimum` (as far as the screen holds it), and is moved just
//   far enough to lie wholly on it.
// - A position on no attached screen, or a size without meaning (zero or negative): the
//   default size centred on the primary screen.
// - A size without a position: that size, placed centred on the primary screen.
WinRect PlaceWindow(std::optional<WinPoint> position, std::optional<WinSize> size,
                    const std::vector<WinRect>& screens, WinSize defaultSize, WinSize minimum);

// The size of a first start on a screen of the given available area.
WinSize FirstStartSize(const WinRect& screen, WinSize minimum);

}  // namespace kvor::app
