// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// A 26 px button of the offset group; `valueStyle` is the value itself (click resets).
T.AbstractButton {
    id: button
    required property var palette
    property bool valueStyle: false
    property string tooltip
    property string fontFamily: "Geist Mono Variable"
    property string tooltipFamily: "Geist Variable"

    implicitHeight: 26
    implicitWidth: button.valueStyle ? Math.max(button.implicitContentWidth, 4.6 * 12) + 16 : button.implicitContentWidth + 16
    hoverEnabled: true
    // Taken by Tab only: a click leaves Space to the player.
    focusPolicy: Qt.TabFocus
    opacity: button.enabled ? 1 : 0.4
    Accessible.name: button.text
    Accessible.description: button.tooltip
    ToolTipArea { text: button.tooltip; hovered: button.hovered; fontFamily: button.tooltipFamily }

    background: Rectangle {
        radius: height / 2
        color: button.hovered ? Qt.alpha(button.palette.text, 0.08) : "transparent"
        border.width: button.valueStyle ? 0 : 1
        border.color: button.palette.line

        Rectangle {
            // Keyboard focus: a 2 px accent ring 2 px outside the button.
            anchors.fill: parent
            anchors.margins: -4
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: button.palette.accent
            visible: button.visualFocus
        }
    }
    contentItem: Text {
        text: button.text
        color: button.valueStyle ? button.palette.text : button.palette.muted
        font.family: button.fontFamily
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
