// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes

// A small line-art glyph on a 24-unit grid, drawn in `color` at `size` pixels. Names ending in
// "-filled" are solid shapes.
Item {
    id: glyph
    property string name
    property real size: 16
    property color color: "white"
    property real strokeWidth: 2

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    readonly property var paths: ({
        "music": "M9 18V5l12-2v13 M9 18a3 3 0 1 1-6 0a3 3 0 1 1 6 0 M21 16a3 3 0 1 1-6 0a3 3 0 1 1 6 0",
        "shield-check": "M12 22s8-4 8-10V5l-8-3-8 3v7c0 6 8 10 8 10z M8.5 12l2.5 2.5 4.5-5",
        "refresh": "M21 12a9 9 0 1 1-2.64-6.36 M21 3v6h-6",
        "waveform": "M2 12h2 M6 8v8 M10 4v16 M14 7v10 M18 10v4 M22 12h-2",
        "file-up": "M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z M14 2v6h6 M12 18v-6 M9 15l3-3 3 3",
        "sparkle": "M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z M19 16l.7 2.3L22 19l-2.3.7L19 22l-.7-2.3L16 19l2.3-.7z",
        "check": "M5 12.5l4.5 4.5L19 7.5",
        "pip": "M3 6a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z M12 12h7v6h-7z",
        "sliders": "M4 6h10 M18 6h2 M16 4v4 M4 12h4 M12 12h8 M10 10v4 M4 18h12 M20 18h0 M18 16v4",
        "x": "M6 6l12 12 M18 6L6 18",
        "minus": "M5 12h14",
        "plus": "M12 5v14 M5 12h14",
        "lock": "M6 11h12v10H6z M8 11V7a4 4 0 0 1 8 0v4",
        "unlock": "M6 11h12v10H6z M8 11V7a4 4 0 0 1 7.5-2",
        "drop": "M12 2.5C9.5 6.5 5 10 5 14.5a7 7 0 0 0 14 0C19 10 14.5 6.5 12 2.5z",
        "translate": "M5 8l6 6 M4 14l6-6 2-3 M2 5h12 M7 2h1 M22 22l-5-10-5 10 M14 18h6",
        "app-window": "M4 4h16a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z M2 8h20 M6 4v4 M10 4v4",
        "arrows-circle": "M20 11a8 8 0 0 0-14.5-4.5 M4 4v4h4 M4 13a8 8 0 0 0 14.5 4.5 M20 20v-4h-4",
        "user": "M12 12a4 4 0 1 0 0-8a4 4 0 1 0 0 8z M4 21a8 8 0 0 1 16 0",
        "text-size": "M4 7V5h11v2 M9.5 5v14 M7 19h5 M14 13v-1h7v1 M17.5 12v7 M16 19h3",
        "grip": "M9 6h.01 M15 6h.01 M9 12h.01 M15 12h.01 M9 18h.01 M15 18h.01",
        "external": "M14 4h6v6 M20 4l-9 9 M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5",
        "logout": "M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4 M16 17l5-5-5-5 M21 12H9"
    })
    readonly property var filledPaths: ({
        "play-filled": "M7 4.5v15a1 1 0 0 0 1.5.86l12.5-7.5a1 1 0 0 0 0-1.72L8.5 3.64A1 1 0 0 0 7 4.5z",
        "pause-filled": "M6 4h4v16H6z M14 4h4v16h-4z",
        "skip-back-filled": "M19 5.5v13a1 1 0 0 1-1.55.83L8 13v6H5V5h3v6l9.45-6.33A1 1 0 0 1 19 5.5z",
        "skip-forward-filled": "M5 5.5v13a1 1 0 0 0 1.55.83L16 13v6h3V5h-3v6L6.55 4.67A1 1 0 0 0 5 5.5z",
        "check-filled": "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20z M10.6 16.2l-4.1-4.1 1.4-1.4 2.7 2.7 5.6-5.6 1.4 1.4z",
        "alert-filled": "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20z M11 6.5h2v7h-2z M11 15.5h2v2h-2z",
        "drop-half-filled": "M12 2.5C9.5 6.5 5 10 5 14.5a7 7 0 0 0 14 0C19 10 14.5 6.5 12 2.5z M12 5.8C10 8.8 7 11.6 7 14.5a5 5 0 0 0 10 0C17 11.6 14 8.8 12 5.8z M12 5.8C10 8.8 7 11.6 7 14.5a5 5 0 0 0 5 5z",
        "half-circle-filled": "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20z M12 4a8 8 0 1 0 0 16a8 8 0 1 0 0-16z M12 4a8 8 0 0 1 0 16z"
    })
    readonly property bool filled: glyph.filledPaths[glyph.name] !== undefined

    Shape {
        // Multisampling gives the paths smooth edges on a GPU. The software scene graph paints shapes
        // antialiased by itself, and its layers grab their content again on every frame the window
        // draws, so there the shape draws directly.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        layer.smooth: true
        scale: glyph.size / 24
        transformOrigin: Item.TopLeft
        width: 24
        height: 24
        ShapePath {
            strokeColor: glyph.filled ? "transparent" : glyph.color
            strokeWidth: glyph.filled ? 0 : glyph.strokeWidth
            fillColor: glyph.filled ? glyph.color : "transparent"
            fillRule: ShapePath.OddEvenFill
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: glyph.filled ? glyph.filledPaths[glyph.name] : (glyph.paths[glyph.name] ?? "") }
        }
    }
}
