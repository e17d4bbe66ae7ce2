// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts

// A small muted note under a section's controls.
Text {
    id: hint
    required property var host
    Layout.fillWidth: true
    color: hint.host.colors.muted
    font.family: hint.host.family
    font.pointSize: 11.5 * 0.75 // 11.5 px
    wrapMode: Text.Wrap
}
