// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/qrcode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace vell {

std::optional<QrSymbol> QrSymbol::encode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    // Version 0: the smallest that fits. 8-bit mode keeps the text exactly as given.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(
            int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    QrSymbol symbol;
    symbol.size = code->width;
    symbol.dark.reserve(code->width * code->width);
    for (int i = 0; i < code->width * code->width; ++i)
        symbol.dark.append(code->data[i] & 1);
    return symbol;
}

QPainterPath qrPath(const QrSymbol &symbol, int modulePx, int quietZone)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < symbol.size; ++y) {
        // Runs of dark modules as one rectangle each keep the path small and without seams.
        int x = 0;
        while (x < symbol.size) {
            if (!symbol.at(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < symbol.size && symbol.at(end, y))
                ++end;
            path.addRect((x + quietZone) * modulePx, (y + quietZone) * modulePx, (end - x) * modulePx, modulePx);
            x = end;
        }
    }
    return path;
}

int qrDrawingSize(const QrSymbol &symbol, int modulePx, int quietZone)
{
    return (symbol.size + 2 * quietZone) * modulePx;
}

QImage renderQr(const QrSymbol &symbol, int modulePx, int quietZone)
{
    const int side = qrDrawingSize(symbol, modulePx, quietZone);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillPath(qrPath(symbol, modulePx, quietZone), Qt::black);
    return image;
}

} // namespace vell
