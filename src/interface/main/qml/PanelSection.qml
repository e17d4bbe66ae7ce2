// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts

// One section of the display panel: a small heading, with a value at its right where there is one,
// over the section's controls.
ColumnLayout {
    id: section
    required property var host
    property string title
    property string value
    Layout.fillWidth: true
    spacing: 8
    RowLayout {
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: section.title
            color: section.host.colors.muted
            font.family: section.host.family
            font.pixelSize: 12
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            visible: section.value.length > 0
            text: section.value
            color: section.host.colors.muted
            font.family: section.host.mono
            font.pixelSize: 12
        }
    }
}
