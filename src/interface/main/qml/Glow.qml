// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes

// A soft radial glow of the preview backdrop, centred at (cx, cy) of its parent with radii
// (rx, ry) as fractions of its size, fading to nothing at 62 % of the radius.
Shape {
    id: glow
    property real cx
    property real cy
    property real rx
    property real ry
    property color tint
    anchors.fill: parent

    ShapePath {
        strokeWidth: 0
        strokeColor: "transparent"
        fillGradient: RadialGradient {
            centerX: glow.cx * glow.width
            centerY: glow.cy * glow.height
            centerRadius: Math.max(glow.rx * glow.width, glow.ry * glow.height)
            focalX: centerX
            focalY: centerY
            GradientStop { position: 0; color: glow.tint }
            GradientStop { position: 0.62; color: Qt.alpha(glow.tint, 0) }
        }
        startX: 0; startY: 0
        PathLine { x: glow.width; y: 0 }
        PathLine { x: glow.width; y: glow.height }
        PathLine { x: 0; y: glow.height }
        PathLine { x: 0; y: 0 }
    }
}
