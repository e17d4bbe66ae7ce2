// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QColor;
class QImage;

namespace vell {

// The overlay's outline for an alpha mask of some text: a soft shadow one device pixel down and a
// tighter one around it, drawn one over the other in `color`; the mask's size, premultiplied.
QImage outlineShadow(const QImage &mask, const QColor &color, double dpr);

} // namespace vell
