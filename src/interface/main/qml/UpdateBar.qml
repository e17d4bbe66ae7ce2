// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Vell.Root
import Vell.Updates

// The update bar at the top centre: the offered version with install and close buttons, or the
// download's progress. Shown while the store says so.
Item {
    id: bar
    required property UpdateStore store
    required property var tr
    required property var palette
    required property string fontFamily
    property bool reducedMotion: false

    readonly property bool shown: bar.store !== null && bar.store.barVisible
    readonly property bool offering: bar.shown && !bar.store.downloading

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    y: 60
    width: pill.width
    height: pill.height
    visible: bar.shown
    Accessible.role: Accessible.StatusBar
    Accessible.name: label.text

    // A soft shadow 12 px down: rings of fading black stand in for a 30 px blur.
    Repeater {
        model: 6
        Rectangle {
            required property int index
            readonly property real grow: 2 + index * 5
            x: -grow / 2
            y: 12 - grow / 2
            width: pill.width + grow
            height: pill.height + grow
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.35 / 6)
        }
    }

    Rectangle {
        id: pill
        // 14 px inside on the left, 6 elsewhere, 10 between the parts; the text gives way first.
        readonly property real buttonsWidth: bar.offering ? 10 + install.implicitWidth + 10 + close.implicitWidth : 0
        readonly property real maxWidth: (bar.parent ? bar.parent.width : 640) - 32
        readonly property real labelWidth: Math.max(0, Math.min(label.implicitWidth,
                                                                 pill.maxWidth - 14 - 15 - 10 - pill.buttonsWidth - 6))
        width: 14 + 15 + 10 + pill.labelWidth + pill.buttonsWidth + (bar.offering ? 6 : 14)
        height: 42
        radius: height / 2
        color: "#1c1c21"

        Item {
            id: row
            anchors.fill: parent

            Glyph {
                id: arrows
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                name: "arrows-circle"
                size: 15
                color: "#f4f4f5"
                RotationAnimator on rotation {
                    running: bar.shown && bar.store.downloading && !bar.reducedMotion
                    from: 0
                    to: 360
                    duration: 1200
                    loops: Animation.Infinite
                    onRunningChanged: if (!running) arrows.rotation = 0
                }
            }
            Text {
                id: label
                x: arrows.x + arrows.width + 10
                anchors.verticalCenter: parent.verticalCenter
                width: pill.labelWidth
                text: bar.shown ? bar.tr.t(bar.store.barTextKey, { "version": bar.store.version,
                                                                  "pct": bar.store.percent }) : ""
                color: "#f4f4f5"
                font.family: bar.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            T.AbstractButton {
                id: install
                objectName: "updateInstall"
                visible: bar.offering
                x: label.x + label.width + 10
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 30
                implicitWidth: install.implicitContentWidth + 24
                hoverEnabled: true
                text: bar.shown ? bar.tr.t(bar.store.installKey) : ""
                Accessible.name: install.text
                onClicked: bar.store.install()
                background: Rectangle {
                    radius: height / 2
                    color: install.hovered ? Qt.lighter(bar.palette.accent, 1.12) : bar.palette.accent
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -4
                        radius: height / 2
                        color: "transparent"
                        border.width: 2
                        border.color: bar.palette.accent
                        visible: install.visualFocus
                    }
                }
                contentItem: Text {
                    text: install.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: bar.palette.onAccent
                    font.family: bar.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
            }
            T.AbstractButton {
                id: close
                objectName: "updateLater"
                visible: bar.offering
                x: install.x + install.width + 10
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 30
                implicitHeight: 30
                hoverEnabled: true
                Accessible.name: bar.shown ? bar.tr.t("update.later") : ""
                onClicked: bar.store.dismiss()
                ToolTipArea { text: close.Accessible.name; hovered: close.hovered }
                background: Rectangle {
                    radius: height / 2
                    color: close.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                }
                contentItem: Item {
                    Glyph {
                        anchors.centerIn: parent
                        name: "x"
                        size: 14
                        color: "#f4f4f5"
                    }
                }
            }
        }
    }
}
