#pragma once
// Drawing for widgets whose colours change all the time (the value displays turn green or
// red with every measurement). Styles keep what they drew of a control in the pixmap cache
// under the palette's cache key, and every palette a widget is given has a new key, also
// for colours it had before: each change of colour added pictures that were never used
// again, the memory grew for as long as RUN ran and the cache pushed out everything else.
// This style draws through the application's style, but hands it one palette object per
// distinct set of colours, so two colours keep two pictures.
#include <QPalette>
#include <QProxyStyle>
#include <vector>

namespace kvor::app {

class StablePaletteStyle : public QProxyStyle {
  public:
    StablePaletteStyle() = default;  // draws with the application's style

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

  private:
    // The kept palette with the same colours as `p`; at most kKept are kept.
    const QPalette& Kept(const QPalette& p) const;

    static constexpr std::size_t kKept = 8;
    mutable std::vector<QPalette> kept_;
};

}  // namespace kvor::app
