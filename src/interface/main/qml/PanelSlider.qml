// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C

// A full-width slider of whole steps in the accent colour.
C.Slider {
    id: slider
    required property var host
    Layout.fillWidth: true
    stepSize: 1
    snapMode: C.Slider.SnapAlways
    focusPolicy: Qt.TabFocus
    opacity: slider.enabled ? 1 : 0.4
    background: Rectangle {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.availableWidth
        height: 4
        radius: 2
        color: Qt.alpha(slider.host.colors.text, 0.15)
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: slider.host.colors.accent
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: 16
        height: 16
        radius: 8
        color: slider.host.colors.accent
        border.width: slider.visualFocus ? 2 : 0
        border.color: slider.host.colors.text
    }
}
