// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vell.Main

// The theme: seven swatches, the current theme's name, and the three custom colours when the
// theme is the custom one.
PanelSection {
    id: themes
    title: themes.host.m.tr.t("display.theme")

    Flow {
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            // A fixed count: the items live on when a value changes, and so does the keyboard focus.
            model: themes.host.m.swatches.length
            Swatch { host: themes.host }
        }
    }
    Text {
        objectName: "themeLine"
        Layout.fillWidth: true
        text: themes.host.m.themeLine
        color: themes.host.colors.muted
        font.family: themes.host.family
        font.pixelSize: 12
        // One short line: a wrapping text here left the colour pickers below their place in the
        // layout once its first, narrower pass had wrapped it.
        elide: Text.ElideRight
    }
    RowLayout {
        visible: themes.host.m.customTheme
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 8
        Repeater {
            model: themes.host.m.customColors.length
            ColorPicker { host: themes.host }
        }
    }

    component Swatch: T.AbstractButton {
        id: swatch
        required property var host
        required property int index
        readonly property var entry: swatch.host.m.swatches[swatch.index] ?? ({})
        readonly property bool selected: swatch.entry.selected ?? false
        focus: swatch.index === 0
        objectName: "swatch-" + swatch.entry.id
        implicitWidth: 32
        implicitHeight: 32
        checkable: false
        checked: swatch.selected
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        Accessible.name: swatch.entry.name
        Accessible.checkable: true
        Accessible.checked: swatch.selected
        ToolTipArea { text: swatch.entry.name; hovered: swatch.hovered }
        onClicked: swatch.host.m.setTheme(swatch.entry.id)
        background: Item {
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: swatch.entry.bg
                border.width: 1
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.35)
            }
            Rectangle {
                width: 10
                height: 10
                radius: 5
                x: parent.width - width - 4
                y: parent.height - height - 4
                color: swatch.entry.sung
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: swatch.host.colors.accent
                visible: swatch.selected || swatch.visualFocus
                opacity: swatch.selected ? 1 : 0.6
            }
        }
    }

    component ColorPicker: ColumnLayout {
        id: picker
        required property var host
        required property int index
        readonly property var entry: picker.host.m.customColors[picker.index] ?? ({})
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 4
        Text {
            Layout.fillWidth: true
            text: picker.entry.label
            color: picker.host.colors.muted
            font.family: picker.host.family
            font.pointSize: 11.5 * 0.75 // 11.5 px
            elide: Text.ElideRight
        }
        T.AbstractButton {
            objectName: "pick-" + picker.entry.field
            Layout.fillWidth: true
            implicitHeight: 30
            focusPolicy: Qt.TabFocus
            Accessible.name: picker.entry.label
            onClicked: picker.host.chooser.choose(picker.entry.field, picker.entry.color, picker.entry.label)
            background: Rectangle {
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: picker.host.colors.line
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 4
                    radius: 5
                    color: picker.entry.color
                    border.width: 1
                    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.35)
                }
            }
        }
    }
}
