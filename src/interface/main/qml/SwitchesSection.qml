// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts

// Readings and marks on or off, with the note on what the rows show.
ColumnLayout {
    id: switches
    required property var host
    Layout.fillWidth: true
    spacing: 8

    PanelCheck {
        host: switches.host
        objectName: "rubyCheck"
        Layout.topMargin: 2
        text: switches.host.m.tr.t("display.ruby")
        checked: switches.host.m.ruby
        onToggled: switches.host.m.setRuby(checked)
    }
    PanelCheck {
        host: switches.host
        objectName: "marksCheck"
        Layout.topMargin: 2
        text: switches.host.m.tr.t("display.marks")
        checked: switches.host.m.marks
        onToggled: switches.host.m.setMarks(checked)
    }
    PanelHint { host: switches.host; text: switches.host.m.tr.t("display.rowsHint") }
}
