// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QString>

#include <optional>

namespace vell {

// A QR Code symbol (ISO/IEC 18004) as its square of modules: error correction M, the
// smallest version that holds the text as bytes.
struct QrSymbol {
    int size = 0; // modules per side
    QList<bool> dark; // row by row

    bool at(int x, int y) const { return dark.at(y * size + x); }

    static std::optional<QrSymbol> encode(const QString &text);
};

// How the sign-in screen draws a symbol: one module of quiet zone, 6 px per module.
inline constexpr int QrQuietZone = 1;
inline constexpr int QrModulePx = 6;

// The dark modules as one vector path, in pixels of the drawing's own size.
QPainterPath qrPath(const QrSymbol &symbol, int modulePx = QrModulePx, int quietZone = QrQuietZone);
// Its own size: (modules + 2 × quiet zone) × module pixels.
int qrDrawingSize(const QrSymbol &symbol, int modulePx = QrModulePx, int quietZone = QrQuietZone);
// The drawing at its own size, dark on white.
QImage renderQr(const QrSymbol &symbol, int modulePx = QrModulePx, int quietZone = QrQuietZone);

} // namespace vell
