// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.LearnTips
import Vell.Main

// The word tip over the stage: the token's text, reading, meaning, dictionary form and patterns; pinned,
// the card actions at its foot. Placed by the tip store next to the token inside `area`.
Item {
    id: tip
    objectName: "wordTip"
    required property MainView view
    required property Item area
    readonly property TipStore tips: tip.view.root.tips
    readonly property var palette: tip.view.palette
    readonly property bool pinned: tip.tips.pinned
    // The keyboard went into the tip (the new deck's title); it goes back to the frame when the tip closes.
    property bool keysInside: false
    signal keysReleased()

    visible: tip.tips.shown
    width: 292
    height: box.height
    // Placed again whenever its size, the area or the language changes; at the origin until measured.
    readonly property point at: {
        void tip.view.tr
        if (!tip.tips.shown || tip.height <= 0)
            return Qt.point(0, 0)
        const origin = tip.area.mapToItem(null, 0, 0)
        return tip.tips.place(tip.width, tip.height, tip.area.width, tip.area.height, origin.x, origin.y)
    }
    x: Math.round(tip.at.x)
    y: Math.round(tip.at.y + tip.slide)
    property real slide: 0
    opacity: 0

    // Each new tip fades in and rises 4 px.
    ParallelAnimation {
        id: appear
        NumberAnimation { target: tip; property: "opacity"; from: 0; to: 1; duration: 120 }
        NumberAnimation { target: tip; property: "slide"; from: 4; to: 0; duration: 120; easing.type: Easing.OutCubic }
    }
    readonly property int serial: tip.tips.serial
    onSerialChanged: {
        if (tip.view.reducedMotion) {
            tip.opacity = 1
            tip.slide = 0
        } else {
            appear.restart()
        }
    }
    onPinnedChanged: {
        if (!tip.pinned && tip.keysInside) {
            tip.keysInside = false
            tip.keysReleased()
        }
    }

    // Pinned, the tip holds the pointer: nothing under it is hovered or clicked.
    MouseArea {
        anchors.fill: parent
        enabled: tip.pinned
        hoverEnabled: tip.pinned
        acceptedButtons: Qt.AllButtons
    }

    Rectangle {
        id: box
        width: parent.width
        height: content.implicitHeight + 24
        radius: 12
        color: tip.palette.panel
        border.width: 1
        border.color: tip.pinned ? Qt.alpha(tip.palette.accent, 0.55) : tip.palette.line

        Column {
            id: content
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 6

            Item {
                width: parent.width
                height: Math.max(head.implicitHeight, posChip.height)
                Row {
                    id: head
                    width: parent.width - (posChip.visible ? posChip.width + 8 : 0)
                    spacing: 8
                    Text {
                        id: headText
                        text: tip.tips.text
                        color: tip.palette.text
                        font.family: tip.view.stage.lyricFamily
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, head.width - (readingText.visible ? readingText.implicitWidth + 8 : 0))
                    }
                    Text {
                        id: readingText
                        anchors.baseline: headText.baseline
                        visible: text.length > 0
                        text: tip.tips.reading
                        color: tip.palette.muted
                        font.family: tip.view.stage.lyricFamily
                        font.pixelSize: 13
                    }
                }
                Rectangle {
                    id: posChip
                    visible: tip.tips.pos.length > 0
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: 20
                    width: posText.implicitWidth + 14
                    radius: 10
                    color: Qt.alpha(tip.palette.text, 0.08)
                    Text {
                        id: posText
                        anchors.centerIn: parent
                        text: tip.tips.pos
                        color: tip.palette.muted
                        font.family: tip.view.uiFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                }
            }

            Text {
                width: parent.width
                visible: text.length > 0
                text: tip.tips.meaning
                color: tip.palette.text
                font.family: tip.view.uiFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                lineHeight: 1.55
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                visible: tip.tips.lemma.length > 0
                text: tip.view.tr.t("tip.lemma", { "lemma": tip.tips.lemma })
                color: tip.palette.muted
                font.family: tip.view.uiFamily
                font.pixelSize: 13
                lineHeight: 1.55
                wrapMode: Text.Wrap
            }

            Repeater {
                model: tip.tips.spans
                delegate: Column {
                    id: span
                    required property var modelData
                    width: content.width
                    spacing: 4
                    topPadding: 4
                    Rectangle { width: parent.width; height: 1; color: tip.palette.line }
                    Row {
                        spacing: 8
                        topPadding: 4
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            height: 20
                            width: kindText.implicitWidth + 14
                            radius: 10
                            color: span.modelData.kind === "f" ? Qt.alpha(tip.palette.accent, 0.22) : "transparent"
                            border.width: span.modelData.kind === "f" ? 0 : 1
                            border.color: tip.palette.line
                            Text {
                                id: kindText
                                anchors.centerIn: parent
                                text: tip.view.tr.t(span.modelData.kind === "f" ? "tip.phrase" : "tip.grammar")
                                color: tip.palette.text
                                font.family: tip.view.uiFamily
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, content.width - kindText.implicitWidth - 22)
                            text: span.modelData.label
                            color: tip.palette.text
                            font.family: tip.view.stage.lyricFamily
                            font.pixelSize: 15
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                        }
                    }
                    Text {
                        width: parent.width
                        visible: text.length > 0
                        text: span.modelData.meaning
                        color: tip.palette.text
                        font.family: tip.view.uiFamily
                        font.pixelSize: 13
                        lineHeight: 1.55
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        visible: text.length > 0
                        text: span.modelData.note
                        color: tip.palette.muted
                        font.family: tip.view.uiFamily
                        font.pixelSize: 13
                        lineHeight: 1.55
                        wrapMode: Text.Wrap
                    }
                }
            }

            Text {
                width: parent.width
                visible: !tip.pinned
                text: tip.view.tr.t("tip.pinHint")
                color: tip.palette.accent
                font.family: tip.view.uiFamily
                font.pointSize: 11.5 * 0.75 // 11.5 px
                font.weight: Font.DemiBold
                topPadding: 2
                wrapMode: Text.Wrap
            }

            CardActions {
                width: parent.width
                visible: tip.pinned
                view: tip.view
                onEditingChanged: if (editing) tip.keysInside = true
            }
        }
    }
}
