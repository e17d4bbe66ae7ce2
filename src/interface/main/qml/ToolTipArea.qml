// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// A tooltip for any control, shown after a short hover: a dark pill with light text, the same on
// every theme.
Item {
    id: area
    property string text
    property bool hovered: false
    property string fontFamily: "Geist Variable"
    anchors.fill: parent

    ToolTip {
        id: tip
        visible: area.hovered && area.text.length > 0
        delay: 600
        text: area.text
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
            font.family: area.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
    }
}
