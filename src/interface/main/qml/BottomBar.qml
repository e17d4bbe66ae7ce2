// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Vell.Main

// Player controls, time, progress, the per-song offset and where the lyrics came from.
Rectangle {
    id: bar
    required property MainView view
    readonly property var palette: bar.view.palette
    readonly property bool narrow: bar.width <= 720

    implicitHeight: 60
    color: "transparent"

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: bar.palette.line
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 10

        VButton {
            palette: bar.palette
            visible: bar.view.showSkip
            iconOnly: true
            borderless: true
            glyph: "skip-back-filled"
            tooltip: bar.view.tr.t("player.prev")
            onClicked: bar.view.skip("previous")
        }
        VButton {
            palette: bar.palette
            iconOnly: true
            enabled: bar.view.hasTrack
            glyph: bar.view.playing ? "pause-filled" : "play-filled"
            tooltip: bar.view.tr.t("player.playPause")
            onClicked: bar.view.playPause()
        }
        VButton {
            palette: bar.palette
            visible: bar.view.showSkip
            iconOnly: true
            borderless: true
            glyph: "skip-forward-filled"
            tooltip: bar.view.tr.t("player.next")
            onClicked: bar.view.skip("next")
        }

        TimeText { palette: bar.palette; text: bar.view.elapsedText }

        Item {
            id: progress
            Layout.fillWidth: true
            Layout.minimumWidth: 60
            implicitHeight: 4 + 18
            Accessible.role: Accessible.Slider
            Accessible.name: bar.view.tr.t("player.progress")

            Rectangle {
                id: track
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 4
                radius: 2
                color: Qt.alpha(bar.palette.text, 0.15)
                Rectangle {
                    height: parent.height
                    radius: 2
                    width: Math.round(parent.width * bar.view.progress)
                    color: bar.palette.accent
                }
            }
            // One step of the bar per pixel: the clock wakes for the next pixel, never for less.
            Binding { target: bar.view; property: "progressSteps"; value: Math.max(1, Math.round(track.width)) }
            MouseArea {
                anchors.fill: parent
                cursorShape: bar.view.hasTrack ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: mouse => bar.view.seekFraction(mouse.x / width)
            }
        }

        TimeText { palette: bar.palette; text: bar.view.durationText }

        Row {
            spacing: 4
            HoverHandler { id: offsetHover }
            ToolTip.visible: offsetHover.hovered
            ToolTip.delay: 600
            ToolTip.text: bar.view.tr.t("offset.title")
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: bar.view.tr.t("offset.label")
                color: bar.palette.muted
                font.family: "Geist Mono Variable"
                font.pixelSize: 12
            }
            OffsetButton {
                palette: bar.palette
                text: "-0.25"
                enabled: bar.view.hasSongKey
                onClicked: bar.view.stepOffset(-1)
            }
            OffsetButton {
                palette: bar.palette
                text: bar.view.offsetText
                valueStyle: true
                tooltip: bar.view.tr.t("offset.reset")
                enabled: bar.view.hasSongKey
                onClicked: bar.view.resetOffset()
            }
            OffsetButton {
                palette: bar.palette
                text: "+0.25"
                enabled: bar.view.hasSongKey
                onClicked: bar.view.stepOffset(1)
            }
        }

        Text {
            visible: bar.view.originText.length > 0 && !bar.narrow
            text: bar.view.originText
            color: bar.palette.muted
            font.family: "Geist Variable"
            font.pointSize: 11.5 * 0.75 // 11.5 px
            maximumLineCount: 1
        }
        VButton {
            palette: bar.palette
            visible: bar.view.showRemoveImport
            borderless: true
            text: bar.view.tr.t("import.remove")
            tooltip: bar.view.tr.t("import.removeTitle")
            onClicked: bar.view.removeImport()
        }
        VButton {
            palette: bar.palette
            visible: bar.view.showImport
            iconOnly: true
            borderless: true
            glyph: "file-up"
            tooltip: bar.view.tr.t("import.title")
            onClicked: bar.view.chooseImport()
        }
    }
}
