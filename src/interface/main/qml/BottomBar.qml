// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vell.Main

// Player controls, time, progress, the per-song offset and where the lyrics came from.
// When room runs short the progress bar gives way first (down to 60 px), then the texts end in
// an ellipsis; every control stays inside the window.
Rectangle {
    id: bar
    required property MainView view
    readonly property BottomBarModel model: barModel
    readonly property var palette: barModel.palette
    readonly property bool narrow: bar.width <= 720

    BottomBarModel {
        id: barModel
        view: bar.view
    }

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
            objectName: "prevButton"
            palette: bar.palette
            fontFamily: bar.model.uiFamily
            visible: bar.model.showSkip
            iconOnly: true
            borderless: true
            glyph: "skip-back-filled"
            tooltip: bar.model.tr.t("player.prev")
            onClicked: bar.model.skip("previous")
        }
        VButton {
            objectName: "playButton"
            palette: bar.palette
            fontFamily: bar.model.uiFamily
            iconOnly: true
            enabled: bar.model.hasTrack
            glyph: bar.model.playing ? "pause-filled" : "play-filled"
            tooltip: bar.model.tr.t("player.playPause")
            onClicked: bar.model.playPause()
        }
        VButton {
            objectName: "nextButton"
            palette: bar.palette
            fontFamily: bar.model.uiFamily
            visible: bar.model.showSkip
            iconOnly: true
            borderless: true
            glyph: "skip-forward-filled"
            tooltip: bar.model.tr.t("player.next")
            onClicked: bar.model.skip("next")
        }

        TimeText {
            objectName: "elapsed"
            palette: bar.palette
            fontFamily: bar.model.monoFamily
            text: bar.model.elapsedText
        }

        Item {
            id: progress
            objectName: "progress"
            // Preferred at its minimum: it grows into spare room but is the first to give it back.
            Layout.fillWidth: true
            Layout.minimumWidth: 60
            Layout.preferredWidth: 60
            implicitHeight: 4 + 18
            Accessible.role: Accessible.Slider
            Accessible.name: bar.model.tr.t("player.progress")
            // Screen readers read the slider's range from these.
            property real minimumValue: 0
            property real maximumValue: bar.model.duration
            property real value: bar.model.position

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
                    width: Math.round(parent.width * bar.model.progress)
                    color: bar.palette.accent
                }
            }
            // One step of the bar per pixel: the clock wakes for the next pixel, never for less.
            Binding { target: bar.model; property: "progressSteps"; value: Math.max(1, Math.round(track.width)) }
            MouseArea {
                anchors.fill: parent
                cursorShape: bar.model.hasTrack ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: mouse => bar.model.seekFraction(mouse.x / width)
            }
        }

        TimeText {
            objectName: "duration"
            palette: bar.palette
            fontFamily: bar.model.monoFamily
            text: bar.model.durationText
        }

        Item {
            id: offsetGroup
            Layout.preferredWidth: offsetRow.implicitWidth
            Layout.minimumWidth: offsetDown.implicitWidth + offsetValue.implicitWidth + offsetUp.implicitWidth + 8
            implicitHeight: offsetRow.implicitHeight
            HoverHandler { id: offsetHover }
            // The value has a tooltip of its own; the group's gives way to it.
            ToolTipArea {
                text: bar.model.tr.t("offset.title")
                hovered: offsetHover.hovered && !offsetValue.hovered
                fontFamily: bar.model.uiFamily
            }
            RowLayout {
                id: offsetRow
                anchors.fill: parent
                spacing: 4
                Text {
                    objectName: "offsetLabel"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    text: bar.model.tr.t("offset.label")
                    color: bar.palette.muted
                    font.family: bar.model.monoFamily
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                OffsetButton {
                    id: offsetDown
                    objectName: "offsetDown"
                    palette: bar.palette
                    fontFamily: bar.model.monoFamily
                    tooltipFamily: bar.model.uiFamily
                    text: "-0.25"
                    enabled: bar.model.hasSongKey
                    onClicked: bar.model.stepOffset(-1)
                }
                OffsetButton {
                    id: offsetValue
                    objectName: "offsetValue"
                    palette: bar.palette
                    fontFamily: bar.model.monoFamily
                    tooltipFamily: bar.model.uiFamily
                    text: bar.model.offsetText
                    valueStyle: true
                    tooltip: bar.model.tr.t("offset.reset")
                    enabled: bar.model.hasSongKey
                    onClicked: bar.model.resetOffset()
                }
                OffsetButton {
                    id: offsetUp
                    objectName: "offsetUp"
                    palette: bar.palette
                    fontFamily: bar.model.monoFamily
                    tooltipFamily: bar.model.uiFamily
                    text: "+0.25"
                    enabled: bar.model.hasSongKey
                    onClicked: bar.model.stepOffset(1)
                }
            }
        }

        Text {
            objectName: "originLabel"
            visible: bar.model.originText.length > 0 && !bar.narrow
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.maximumWidth: Math.ceil(implicitWidth)
            text: bar.model.originText
            color: bar.palette.muted
            font.family: bar.model.uiFamily
            font.pointSize: 11.5 * 0.75 // 11.5 px
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        VButton {
            objectName: "removeImport"
            palette: bar.palette
            fontFamily: bar.model.uiFamily
            visible: bar.model.showRemoveImport
            // Narrow, a label cut to its first letters says nothing: the glyph and the tooltip do.
            iconOnly: bar.narrow
            glyph: bar.narrow ? "x" : ""
            Layout.minimumWidth: implicitWidth
            Layout.maximumWidth: implicitWidth
            borderless: true
            text: bar.model.tr.t("import.remove")
            tooltip: bar.model.tr.t("import.removeTitle")
            onClicked: bar.model.removeImport()
        }
        VButton {
            objectName: "importButton"
            palette: bar.palette
            fontFamily: bar.model.uiFamily
            visible: bar.model.showImport
            iconOnly: true
            borderless: true
            glyph: "file-up"
            tooltip: bar.model.tr.t("import.title")
            onClicked: bar.model.chooseImport()
        }
    }
}
