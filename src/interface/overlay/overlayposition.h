// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QScreen;

namespace vell::overlaypos {

inline constexpr const char *storageKey = "vell.overlay.pos";

// {"x", "y"} of the window's top-left corner in physical pixels; nothing when unreadable
// (not JSON, not an object, or either member not a finite whole-valued number).
std::optional<QPoint> parse(const QString &text);
QString format(QPoint physical);

// One screen as the position logic sees it: its rectangle in Qt's logical coordinates and its
// scale factor. Qt keeps a screen's top-left corner the same in both unit systems.
struct Screen {
    QRect logical;
    double scale = 1;
};

QList<Screen> screens();

// Between physical pixels and Qt's logical coordinates on the screen that holds the point (the
// first screen when none does; a scale of 1 without screens).
QPoint toPhysical(QPoint logical, const QList<Screen> &screens);
QPoint toLogical(QPoint physical, const QList<Screen> &screens);

// Where a window of `size` (logical) whose top-left corner was stored at `logical` may go: the
// same place while its centre lies on some screen; otherwise moved by the least distance that
// puts the whole window on the screen nearest to its centre. Without screens it stays.
QPoint onScreen(QPoint logical, QSize size, const QList<Screen> &screens);

} // namespace vell::overlaypos
