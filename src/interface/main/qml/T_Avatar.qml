// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// The member's avatar: a 30 px accent circle with one bold letter.
T.AbstractButton {
    id: avatar
    required property var palette
    property string letter: "?"
    property string tooltip
    property string fontFamily: "Geist Variable"

    implicitWidth: 30
    implicitHeight: 30
    hoverEnabled: true
    // Taken by Tab only: a click leaves Space to the player.
    focusPolicy: Qt.TabFocus
    Accessible.name: avatar.tooltip.length > 0 ? avatar.tooltip : avatar.letter
    ToolTipArea { text: avatar.tooltip; hovered: avatar.hovered; fontFamily: avatar.fontFamily }

    background: Rectangle {
        radius: width / 2
        color: Qt.alpha(avatar.palette.accent, 0.24)

        Rectangle {
            // Keyboard focus: a 2 px accent ring 2 px outside the circle.
            anchors.fill: parent
            anchors.margins: -4
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: avatar.palette.accent
            visible: avatar.visualFocus
        }
    }
    contentItem: Text {
        text: avatar.letter
        color: avatar.palette.text
        font.family: avatar.fontFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
