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

    implicitWidth: 30
    implicitHeight: 30
    hoverEnabled: true
    Accessible.name: avatar.tooltip.length > 0 ? avatar.tooltip : avatar.letter
    ToolTipArea { text: avatar.tooltip; hovered: avatar.hovered }

    background: Rectangle {
        radius: width / 2
        color: Qt.alpha(avatar.palette.accent, 0.24)
        border.width: avatar.visualFocus ? 2 : 0
        border.color: avatar.palette.accent
    }
    contentItem: Text {
        text: avatar.letter
        color: avatar.palette.text
        font.family: "Geist Variable"
        font.pixelSize: 12
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
