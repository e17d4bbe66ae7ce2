// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.LyricView
import Vell.Overlay

// The lyric box: the sung line, its translation and the next line, or a note. The whole box is
// the handle the window is dragged by; nothing inside it answers the pointer.
Rectangle {
    id: box
    required property OverlayView view
    readonly property real size: box.view.fontSize

    objectName: "lyricBox"
    color: box.view.backing
    radius: 16
    implicitHeight: rows.height + 12 + 14

    Column {
        id: rows
        x: 24
        y: 12
        width: box.width - 48

        LyricLine {
            id: sung
            objectName: "sungLine"
            width: rows.width
            visible: box.view.content === "lines"
            segments: box.view.segments
            spans: box.view.spans
            font: Qt.font({ "family": box.view.lyricFamily, "pixelSize": box.size, "weight": Font.Bold })
            lineHeight: 1.55
            horizontalAlignment: LyricLine.AlignHCenter
            sungColor: box.view.sungColor
            unsungColor: box.view.unsungColor
            phraseColor: Qt.alpha(box.view.accentColor, 0.6)
            grammarColor: Qt.alpha(box.view.accentColor, 0.6)
            shadowColor: box.view.shadowColor
            rubyVisible: box.view.ruby
            marksVisible: true
            fill: box.view.currentIndex >= 0 ? LyricLine.Current : LyricLine.Future
            Component.onCompleted: box.view.attachLine(sung)
        }
        OutlinedText {
            objectName: "translation"
            width: rows.width
            height: implicitHeight
            visible: box.view.content === "lines" && text.length > 0
            text: box.view.translation
            color: box.view.mutedColor
            font: Qt.font({ "family": box.view.uiFamily, "pixelSize": 0.5 * box.size, "weight": Font.Medium })
            lineHeight: 1.5
            shadowColor: box.view.shadowColor
        }
        Item {
            width: rows.width
            height: 2
            visible: next.visible
        }
        OutlinedText {
            id: next
            objectName: "nextLine"
            width: rows.width
            height: implicitHeight
            visible: box.view.content === "lines" && text.length > 0
            text: box.view.nextText
            color: box.view.unsungColor
            font: Qt.font({ "family": box.view.lyricFamily, "pixelSize": 0.56 * box.size, "weight": Font.Bold,
                            "letterSpacing": 0.02 * 0.56 * box.size })
            lineHeight: 1.5
            shadowColor: box.view.shadowColor
        }
        Item {
            width: rows.width
            height: 6
            visible: note.visible
        }
        OutlinedText {
            id: note
            objectName: "note"
            width: rows.width
            height: implicitHeight
            visible: box.view.content !== "lines"
            lead: box.view.content === "track" ? box.view.noteTitle : ""
            leadColor: box.view.textColor
            leadFont: Qt.font({ "family": box.view.japaneseFamily, "pixelSize": 15, "weight": Font.Bold })
            text: box.view.content === "track" ? box.view.noteArtist : box.view.tr.t("stage.idleTitle")
            color: box.view.mutedColor
            font: Qt.font({ "family": box.view.uiFamily, "pixelSize": 15, "weight": Font.Medium })
            lineHeight: 1.6
            shadowColor: box.view.shadowColor
        }
        Item {
            width: rows.width
            height: 6
            visible: note.visible
        }
    }

    MouseArea {
        objectName: "dragHandle"
        anchors.fill: parent
        cursorShape: box.view.locked ? Qt.ArrowCursor : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onPressed: mouse => box.view.dragStart(mapToGlobal(mouse.x, mouse.y))
        onPositionChanged: mouse => box.view.dragMove(mapToGlobal(mouse.x, mouse.y))
        onReleased: box.view.dragEnd()
        onCanceled: box.view.dragEnd()
    }
}
