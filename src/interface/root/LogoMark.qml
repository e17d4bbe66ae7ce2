// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes

// The logo mark (a 240 × 160 shape), filled with the colour of the place where it stands.
Item {
    id: mark
    property color color: "white"
    implicitWidth: 240
    implicitHeight: 160

    Shape {
        width: 240
        height: 160
        scale: Math.min(mark.width / 240, mark.height / 160)
        transformOrigin: Item.TopLeft
        // Multisampling gives the paths smooth edges on a GPU. The software scene graph paints shapes
        // antialiased by itself, and its layers grab their content again on every frame the window
        // draws, so there the shape draws directly.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        layer.smooth: true
        ShapePath {
            strokeWidth: 0
            strokeColor: "transparent"
            fillColor: mark.color
            fillRule: ShapePath.OddEvenFill
            PathSvg { path: "M68 12H172A56 56 0 0 1 172 124H104C92 136 72 148 36 152C42 142 45.69 121.43 36.69 114.43A56 56 0 0 1 68 12ZM86.7 78.29V30H95.2C99.2 44 120.2 50 117.7 76C113.95 64 103.2 58 95.2 57V85.2A18.5 13.5 -22 1 1 86.7 78.29ZM139 48H193A7 7 0 0 1 193 62H139A7 7 0 0 1 139 48ZM139 76H169A7 7 0 0 1 169 90H139A7 7 0 0 1 139 76Z" }
        }
    }
}
