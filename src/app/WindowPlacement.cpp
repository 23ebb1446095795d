#include "app/WindowPlacement.h"

#include <algorithm>

namespace kvor::app {

namespace {

// Share of the screen a first start takes: room for the charts, some desktop left around.
constexpr int kFirstStartPercent = 80;

long long Overlap(const WinRect& a, const WinRect& b) {
    const long long w = std::min<long long>(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long h = std::min<long long>(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

WinSize Fit(WinSize s, WinSize minimum, const WinRect& screen) {
    s.width = std::max(s.width, std::min(minimum.width, screen.width));
    s.height = std::max(s.height, std::min(minimum.height, screen.height));
    return {std::min(s.width, screen.width), std::min(s.height, screen.height)};
}

WinRect Centred(WinSize s, const WinRect& screen) {
    return {screen.x + (screen.width - s.width) / 2, screen.y + (screen.height - s.height) / 2,
            s.width, s.height};
}

}  // namespace

WinSize FirstStartSize(const WinRect& screen, WinSize minimum) {
    const WinSize share{
        static_cast<int>(static_cast<long long>(screen.width) * kFirstStartPercent / 100),
        static_cast<int>(static_cast<long long>(screen.height) * kFirstStartPercent / 100)};
    return Fit(share, minimum, screen);
}

WinRect PlaceWindow(std::optional<WinPoint> position, std::optional<WinSize> size,
                    const std::vector<WinRect>& screens, WinSize defaultSize, WinSize minimum) {
    if (screens.empty()) {  // nothing to measure against: as the file has it, else the default
        const WinSize s = size.value_or(defaultSize);
        const WinPoint p = position.value_or(WinPoint{});
        return {p.x, p.y, s.width, s.height};
    }
    const WinRect& primary = screens.front();
    if (size && (size->width <= 0 || size->height <= 0))
        return Centred(Fit(defaultSize, minimum, primary), primary);
    if (!position && !size) return Centred(FirstStartSize(primary, minimum), primary);
    if (!position) return Centred(Fit(*size, minimum, primary), primary);

    // The screen that holds most of the remembered window; none: the monitor has gone.
    const WinSize wanted = size.value_or(defaultSize);
    const WinRect rect{position->x, position->y, wanted.width, wanted.height};
    const WinRect* home = nullptr;
    long long best = 0;
    for (const WinRect& screen : screens) {
        // The rectangle of a huge size reaches every screen; its top-left corner decides.
        const WinRect corner{rect.x, rect.y, std::min(rect.width, screen.width),
                             std::min(rect.height, screen.height)};
        const long long o = Overlap(corner, screen);
        if (o > best) best = o, home = &screen;
    }
    if (!home) return Centred(Fit(defaultSize, minimum, primary), primary);

    const WinSize s = Fit(wanted, minimum, *home);
    const int x = std::clamp(rect.x, home->x, home->x + home->width - s.width);
    const int y = std::clamp(rect.y, home->y, home->y + home->height - s.height);
    return {x, y, s.width, s.height};
}

}  // namespace kvor::app
