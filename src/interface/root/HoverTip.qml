// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// The tooltip every surface draws: a dark pill with light text, the same on every theme, shown
// after a short hover. Its parent is the control it tells about.
ToolTip {
    id: tip
    property string fontFamily: "Geist Variable"

    delay: 600
    padding: 0
    topPadding: 6
    bottomPadding: 6
    leftPadding: 10
    rightPadding: 10
    background: Rectangle {
        color: "#1c1c21"
        radius: 8
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }
    contentItem: Text {
        text: tip.text
        color: "#f4f4f5"
        font.family: tip.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
        wrapMode: Text.Wrap
    }
}
