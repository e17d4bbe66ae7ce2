// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vell.Main

// The rows of a lyric line in their order: each shown or hidden, moved up or down.
PanelSection {
    id: rows
    title: rows.host.m.tr.t("display.rows")
    Repeater {
        model: rows.host.m.rows.length
        RowItem { host: rows.host }
    }

    component RowItem: Rectangle {
        id: row
        required property var host
        required property int index
        readonly property var entry: row.host.m.rows[row.index] ?? ({})
        objectName: "row-" + row.entry.id
        Layout.fillWidth: true
        implicitHeight: rowLine.implicitHeight + 8
        radius: 10
        color: Qt.alpha(row.host.colors.text, 0.06)
        RowLayout {
            id: rowLine
            anchors.fill: parent
            anchors.margins: 4
            anchors.leftMargin: 10
            spacing: 8
            PanelCheck {
                host: row.host
                objectName: "rowCheck-" + row.entry.id
                Layout.fillWidth: false
                checked: row.entry.visible
                Accessible.name: row.entry.name
                onToggled: row.host.m.setRowVisible(row.entry.id, checked)
            }
            Text {
                Layout.fillWidth: true
                text: row.entry.name
                color: row.host.colors.text
                font.family: row.host.family
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            MoveButton {
                host: row.host
                objectName: "moveUp-" + row.entry.id
                up: true
                enabled: !row.entry.first
                tooltip: row.host.m.tr.t("display.moveUp")
                onClicked: row.host.m.moveRow(row.entry.id, -1)
            }
            MoveButton {
                host: row.host
                objectName: "moveDown-" + row.entry.id
                up: false
                enabled: !row.entry.last
                tooltip: row.host.m.tr.t("display.moveDown")
                onClicked: row.host.m.moveRow(row.entry.id, 1)
            }
        }
    }

    component MoveButton: T.AbstractButton {
        id: move
        required property var host
        property bool up: true
        property string tooltip
        implicitWidth: 26
        implicitHeight: 26
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        opacity: move.enabled ? 1 : 0.4
        Accessible.name: move.tooltip
        ToolTipArea { text: move.tooltip; hovered: move.hovered }
        background: Rectangle {
            radius: 8
            color: move.hovered && move.enabled ? Qt.alpha(move.host.colors.text, 0.08) : "transparent"
            border.width: move.visualFocus ? 2 : 0
            border.color: move.host.colors.accent
        }
        contentItem: Item {
            implicitWidth: 26
            implicitHeight: 26
            Chevron {
                anchors.centerIn: parent
                rotation: move.up ? 180 : 0
                color: move.host.colors.text
            }
        }
    }
}
