// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSizeF>

namespace vell::backend {

// Default place of the overlay: bottom centre of the primary monitor.
struct OverlayPlacement {
    static constexpr double widthShare = 0.7;
    static constexpr double maxWidth = 1000.0;
    static constexpr double height = 170.0;
    // The window's top edge sits this far above the monitor's bottom edge.
    static constexpr double topAboveBottom = 250.0;
};

// The overlay's default rectangle in logical units, relative to the monitor's top-left corner,
// for a monitor of `physicalSize` pixels at scale factor `scale`.
QRectF defaultOverlayRect(QSizeF physicalSize, double scale);

// Centre of an outer window rectangle, halving with truncation towards zero.
QPoint windowCentre(const QRect &outer);

// Whether the window's centre lies on one of `screens`; edges are half-open, so a centre exactly
// on a right or bottom edge is off that screen.
bool centreOnSomeScreen(const QRect &outer, const QList<QRect> &screens);

} // namespace vell::backend
