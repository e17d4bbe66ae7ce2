// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/outline.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vell {

namespace {

// A Gaussian blur of an alpha mask (rows of `width` bytes), moved down by dy rows, as coverage 0..1.
std::vector<float> blurred(const QImage &mask, double sigma, int dy)
{
    const int w = mask.width();
    const int h = mask.height();
    // Three sigmas to each side hold nearly all of the curve's weight: sigma 0.75 gives ceil(2.25)
    // = 3, so 7 weights. The lower bound of 1 keeps at least the direct neighbours in.
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    // Weights that add up to 1 leave the inside of a solid area at its full value.
    for (float &k : kernel)
        k /= sum;

    std::vector<float> across(size_t(w) * size_t(h), 0.0f);
    for (int y = 0; y < h; ++y) {
        const uchar *row = mask.constScanLine(y);
        float *out = &across[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int i = -radius; i <= radius; ++i) {
                const int sx = x + i;
                // Pixels beyond the edge count as empty and the weights are not rescaled, so a
                // mask without a margin gets its shadow cut off at the border.
                if (sx >= 0 && sx < w)
                    v += kernel[size_t(i + radius)] * row[sx];
            }
            out[x] = v / 255.0f;
        }
    }
    std::vector<float> result(across.size(), 0.0f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int i = -radius; i <= radius; ++i) {
                // Row y gathers around row y - dy, which moves the picture down: with dy 1, row 10
                // is centred on source row 9.
                const int sy = y - dy + i;
                if (sy >= 0 && sy < h)
                    v += kernel[size_t(i + radius)] * across[size_t(sy) * size_t(w) + size_t(x)];
            }
            result[size_t(y) * size_t(w) + size_t(x)] = v;
        }
    }
    return result;
}

// The two shadows of the overlay's outline for a mask of the text, one over the other.
} // namespace

QImage outlineShadow(const QImage &mask, const QColor &color, double dpr)
{
    const std::vector<float> low = blurred(mask, 0.75 * dpr, int(std::lround(dpr)));
    const std::vector<float> around = blurred(mask, 0.5 * dpr, 0);
    QImage shadow(mask.size(), QImage::Format_ARGB32_Premultiplied);
    const float alpha = float(color.alphaF());
    for (int y = 0; y < shadow.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < shadow.width(); ++x) {
            const size_t i = size_t(y) * size_t(shadow.width()) + size_t(x);
            const float a1 = std::min(1.0f, low[i]) * alpha;
            const float a2 = std::min(1.0f, around[i]) * alpha;
            // The usual "over" sum for two layers of one colour: 0.5 over 0.5 gives 0.75, stored
            // as 191.
            const int a = int(std::lround((a1 + a2 * (1 - a1)) * 255));
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    return shadow;
}

} // namespace vell
