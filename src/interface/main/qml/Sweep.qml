// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick

// A soft diagonal band moving right to left, forever, over its area.
Item {
    id: sweep
    property color color: "white"
    // Fades to the band's own colour at no opacity, so the band has no edge over what lies below.
    property color edgeColor: Qt.alpha(sweep.color, 0)
    property int period: 1200
    property bool running: true
    clip: true
    enabled: false

    Rectangle {
        id: band
        width: sweep.width * 0.6
        // Tall enough that its ends stay outside the area once tilted: only the soft sides show.
        height: band.width + sweep.height * 3
        y: (sweep.height - band.height) / 2
        rotation: 20
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: sweep.edgeColor }
            GradientStop { position: 0.5; color: sweep.color }
            GradientStop { position: 1; color: sweep.edgeColor }
        }
        NumberAnimation on x {
            from: sweep.width
            to: -band.width
            duration: sweep.period
            loops: Animation.Infinite
            running: sweep.running && sweep.visible
        }
    }
}
