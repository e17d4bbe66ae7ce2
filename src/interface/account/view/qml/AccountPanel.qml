// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vell.Root
import Vell.Account
import Vell.Updates

// The account pop-over under the avatar: who is signed in, the links, the version, log out.
Rectangle {
    id: panel
    required property Interface root
    required property var palette // the main frame's theme tokens
    readonly property UpdateStore updates: panel.root.updates

    width: 300
    implicitHeight: Math.min(content.implicitHeight + 24, maxHeight)
    property real maxHeight: 600
    radius: 14
    color: panel.palette.bg
    border.width: 1
    border.color: panel.palette.line
    Accessible.role: Accessible.Dialog
    Accessible.name: vm.tr.t("account.aria")

    AccountView {
        id: vm
        root: panel.root
    }

    // Clicks inside stay inside (the layer under the panel closes it).
    MouseArea { anchors.fill: parent }

    Flickable {
        anchors.fill: parent
        anchors.margins: 12
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            width: parent.width
            spacing: 4

            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.topMargin: 4
                text: vm.name
                color: panel.palette.text
                font.family: "Geist Variable"
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.bottomMargin: 8
                visible: vm.email.length > 0
                text: vm.email
                color: panel.palette.muted
                font.family: "Geist Variable"
                font.pixelSize: 12
                wrapMode: Text.WrapAnywhere
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: panel.palette.line }

            Repeater {
                model: vm.links
                delegate: AbstractButton {
                    id: row
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: 34
                    hoverEnabled: true
                    Accessible.name: row.modelData.label
                    onClicked: vm.open(row.modelData.url)
                    background: Rectangle {
                        radius: 8
                        color: row.hovered ? Qt.alpha(panel.palette.text, 0.08) : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: 8
                        Text {
                            Layout.fillWidth: true
                            Layout.leftMargin: 8
                            text: row.modelData.label
                            color: row.hovered ? panel.palette.accent : panel.palette.text
                            font.family: "Geist Variable"
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }
                        Glyph {
                            Layout.rightMargin: 8
                            name: "external"
                            size: 14
                            color: panel.palette.muted
                        }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: panel.palette.line }

            // Version line: the name at the left, the update button at the right.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 4
                implicitHeight: 36
                Text {
                    Layout.fillWidth: true
                    objectName: "versionLine"
                    text: panel.updates.versionLine
                    color: panel.palette.muted
                    font.family: "Geist Variable"
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
                // Check, install (also after "Later" on the update bar), or how the last try went.
                AbstractButton {
                    id: updateButton
                    objectName: "updateButton"
                    visible: panel.updates.hasButton
                    enabled: panel.updates.buttonEnabled
                    implicitHeight: 28
                    leftPadding: 10
                    rightPadding: 10
                    hoverEnabled: true
                    Accessible.name: vm.tr.t(panel.updates.buttonKey)
                    onClicked: panel.updates.press()
                    background: Rectangle {
                        radius: 8
                        color: updateButton.hovered && updateButton.enabled ? Qt.alpha(panel.palette.text, 0.08) : "transparent"
                    }
                    contentItem: Row {
                        spacing: 6
                        opacity: updateButton.enabled ? 1 : 0.6
                        Glyph {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrows-circle"
                            size: 13
                            color: panel.palette.muted
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: vm.tr.t(panel.updates.buttonKey)
                            color: panel.updates.status === "available" ? panel.palette.text : panel.palette.muted
                            font.family: "Geist Variable"
                            font.pixelSize: 12
                        }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: panel.palette.line }

            AbstractButton {
                id: logout
                Layout.fillWidth: true
                implicitHeight: 34
                hoverEnabled: true
                Accessible.name: vm.tr.t("account.logout")
                onClicked: vm.logout()
                background: Rectangle {
                    radius: 8
                    color: logout.hovered ? Qt.alpha(panel.palette.text, 0.08) : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 8
                    Glyph {
                        Layout.leftMargin: 8
                        name: "logout"
                        size: 14
                        color: panel.palette.text
                    }
                    Text {
                        Layout.fillWidth: true
                        text: vm.tr.t("account.logout")
                        color: panel.palette.text
                        font.family: "Geist Variable"
                        font.pixelSize: 13
                    }
                }
            }
        }
    }
}
