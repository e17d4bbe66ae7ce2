// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// A 15-pixel check box in the accent colour, with its text at the right when it has one.
T.CheckBox {
    id: check
    required property var host
    Layout.fillWidth: true
    spacing: 8
    focusPolicy: Qt.TabFocus
    implicitWidth: check.text.length > 0 ? implicitContentWidth : implicitIndicatorWidth
    implicitHeight: Math.max(implicitIndicatorHeight, check.text.length > 0 ? implicitContentHeight : 0)
    indicator: Rectangle {
        x: 0
        y: (check.height - height) / 2
        implicitWidth: 15
        implicitHeight: 15
        radius: 4
        color: check.checked ? check.host.colors.accent : "transparent"
        border.width: check.checked ? 0 : 1.5
        border.color: check.visualFocus ? check.host.colors.accent : check.host.colors.muted
        Chevron {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -1
            visible: check.checked
            check: true
            color: check.host.colors.onAccent
        }
    }
    contentItem: Text {
        visible: check.text.length > 0
        leftPadding: 15 + check.spacing
        text: check.text
        color: check.host.colors.text
        font.family: check.host.family
        font.pointSize: 12.5 * 0.75 // 12.5 px
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
    }
}
