// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Root

// A 26 px pill with a hairline border, muted 12 px text and an optional glyph.
Rectangle {
    id: chip
    required property var palette
    property string glyph
    property string text
    property string fontFamily: "Geist Variable"

    implicitHeight: 26
    implicitWidth: row.implicitWidth + 20
    radius: height / 2
    color: "transparent"
    border.width: 1
    border.color: chip.palette.line
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Glyph {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.glyph.length > 0
            name: chip.glyph
            size: 13
            color: chip.palette.muted
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            color: chip.palette.muted
            font.family: chip.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }
}
