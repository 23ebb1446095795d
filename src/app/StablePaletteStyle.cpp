/*
 * Swaps a spin box's palette for an equal one kept from earlier drawing before the base style
 * draws it; the kept palettes form a small first-in, first-out list.
 */
#include "app/StablePaletteStyle.h"

#include <QStyleOption>

namespace kvor::app {

const QPalette& StablePaletteStyle::Kept(const QPalette& p) const {
    for (const QPalette& k : kept_) {
        // operator== compares the colours but not which roles were set explicitly, so the resolve
        // mask is compared too.
        if (k == p && k.resolveMask() == p.resolveMask()) return k;
    }
    // A ninth distinct palette drops the oldest. This ends references returned earlier, so copy
    // the result at once.
    if (kept_.size() >= kKept) kept_.erase(kept_.begin());
    kept_.push_back(p);
    return kept_.back();
}

void StablePaletteStyle::drawComplexControl(ComplexControl control,
                                            const QStyleOptionComplex* option, QPainter* painter,
                                            const QWidget* widget) const {
    // The spin boxes are the ones that change colour; anything else is drawn as it comes.
    if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
        QStyleOptionSpinBox stable = *spin;
        stable.palette = Kept(spin->palette);
        QProxyStyle::drawComplexControl(control, &stable, painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

}  // namespace kvor::app
