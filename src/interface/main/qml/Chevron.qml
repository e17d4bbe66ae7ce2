// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// A small downward caret (or a check mark) from two rounded bars: plain rectangles clip and
// draw alike on every scene graph backend.
Item {
    id: chevron
    property color color: "white"
    property bool check: false
    implicitWidth: 10
    implicitHeight: 10
    Rectangle {
        width: chevron.check ? 5 : 6.5
        height: 1.8
        radius: 0.9
        color: chevron.color
        antialiasing: true
        rotation: 45
        x: chevron.check ? 0.3 : 0.2
        y: chevron.check ? 5.6 : 3.6
    }
    Rectangle {
        width: chevron.check ? 8.5 : 6.5
        height: 1.8
        radius: 0.9
        color: chevron.color
        antialiasing: true
        rotation: -45
        x: chevron.check ? 2.6 : 3.9
        y: chevron.check ? 4.2 : 3.6
    }
}
