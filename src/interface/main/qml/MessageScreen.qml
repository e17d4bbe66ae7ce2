// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vell.Root
import Vell.Main

// A short message that tells the user what to do next: glyph tile, title, body, buttons.
Item {
    id: screen
    required property MainView view
    readonly property var palette: screen.view.palette

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(420, screen.width - 48)
        spacing: 10

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 44
            height: 44
            radius: 14
            color: Qt.alpha(screen.palette.accent, 0.16)
            Glyph {
                anchors.centerIn: parent
                name: screen.view.messageGlyph
                size: 22
                color: screen.palette.accent
            }
        }
        Text {
            Layout.fillWidth: true
            text: screen.view.messageTitle
            color: screen.palette.text
            font.family: "Bricolage Grotesque Variable"
            font.weight: Font.Bold
            font.pixelSize: 20
            lineHeight: 1.35
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            text: screen.view.messageBody
            color: screen.palette.muted
            font.family: "Geist Variable"
            font.pixelSize: 14
            lineHeight: 1.65
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 6
            visible: screen.view.messageButtons.length > 0
            spacing: 8
            // Centre the wrapped row of buttons.
            leftPadding: Math.max(0, (width - buttonsRow.implicitWidth) / 2)
            Row {
                id: buttonsRow
                spacing: 8
                Repeater {
                    model: screen.view.messageButtons
                    delegate: VButton {
                        required property var modelData
                        palette: screen.palette
                        text: modelData.label
                        glyph: modelData.glyph ?? ""
                        primary: modelData.primary
                        onClicked: screen.view.act(modelData.action)
                    }
                }
            }
        }
    }
}
