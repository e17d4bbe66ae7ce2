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
    readonly property StageModel model: screen.view.stage
    readonly property var palette: screen.model.palette

    ColumnLayout {
        id: column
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
                name: screen.model.messageGlyph
                size: 22
                color: screen.palette.accent
            }
        }
        Text {
            Layout.fillWidth: true
            text: screen.model.messageTitle
            color: screen.palette.text
            font.family: screen.model.displayFamily
            font.weight: Font.Bold
            font.pixelSize: 20
            lineHeightMode: Text.FixedHeight
            lineHeight: 20 * 1.35
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            text: screen.model.messageBody
            color: screen.palette.muted
            font.family: screen.model.uiFamily
            font.pixelSize: 14
            lineHeightMode: Text.FixedHeight
            lineHeight: 14 * 1.65
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        // The buttons in one centred row, or one under the other when the row does not fit.
        GridLayout {
            id: buttons
            readonly property real rowWidth: {
                let sum = 0
                for (let i = 0; i < choices.count; ++i) {
                    const b = choices.itemAt(i)
                    sum += (b ? b.implicitWidth : 0) + (i > 0 ? buttons.columnSpacing : 0)
                }
                return sum
            }
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            visible: choices.count > 0
            columns: buttons.rowWidth <= column.width ? Math.max(1, choices.count) : 1
            columnSpacing: 8
            rowSpacing: 8
            Repeater {
                id: choices
                model: screen.model.messageButtons
                delegate: VButton {
                    required property var modelData
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width
                    palette: screen.palette
                    fontFamily: screen.model.uiFamily
                    text: modelData.label
                    glyph: modelData.glyph ?? ""
                    primary: modelData.primary
                    onClicked: screen.model.act(modelData.action)
                }
            }
        }
    }
}
