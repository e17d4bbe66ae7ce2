// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/overlaygeometry.h"

#include <algorithm>

namespace vell::backend {

QRectF defaultOverlayRect(QSizeF physicalSize, double scale)
{
    if (!(scale > 0.0))
        scale = 1.0;
    const double w = physicalSize.width() / scale;
    const double h = physicalSize.height() / scale;
    const double width = std::min(OverlayPlacement::widthShare * w, OverlayPlacement::maxWidth);
    return QRectF((w - width) * 0.5, h - OverlayPlacement::topAboveBottom, width, OverlayPlacement::height);
}

QPoint windowCentre(const QRect &outer)
{
    // QRect's own center() rounds differently for odd sizes; this is x + width / 2 in integers.
    return QPoint(outer.x() + outer.width() / 2, outer.y() + outer.height() / 2);
}

bool centreOnSomeScreen(const QRect &outer, const QList<QRect> &screens)
{
    const QPoint c = windowCentre(outer);
    return std::any_of(screens.begin(), screens.end(), [&](const QRect &s) {
        return s.x() <= c.x() && c.x() < s.x() + s.width() && s.y() <= c.y() && c.y() < s.y() + s.height();
    });
}

} // namespace vell::backend
