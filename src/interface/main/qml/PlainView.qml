// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Vell.Main

// Lyrics without timing: one scrollable, selectable block.
Flickable {
    id: plain
    required property MainView view
    readonly property StageModel model: plain.view.stage
    readonly property bool narrow: width <= 720
    readonly property var palette: plain.model.palette
    readonly property real side: plain.narrow ? 20 : 48

    contentWidth: width
    contentHeight: column.implicitHeight + 32 + 64
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: plain.side
        y: 32
        width: plain.width - 2 * plain.side
        spacing: 0
        Text {
            width: parent.width
            text: plain.model.tr.t("stage.plainOnly")
            color: plain.palette.muted
            font.family: plain.model.uiFamily
            font.weight: Font.Medium
            font.pixelSize: 13
            wrapMode: Text.Wrap
            horizontalAlignment: plain.model.align === "left" ? Text.AlignLeft : Text.AlignHCenter
            bottomPadding: 16
        }
        TextEdit {
            id: lyricsText
            objectName: "plainText"
            // Line height 1.7 of the text size; TextEdit has no line height of its own.
            readonly property real lineHeight: 0.7 * plain.model.fontSize * 1.7
            function applyLineHeight(): void { plain.model.setLineHeight(lyricsText.textDocument, lyricsText.lineHeight) }
            onTextChanged: lyricsText.applyLineHeight()
            onLineHeightChanged: lyricsText.applyLineHeight()
            Component.onCompleted: lyricsText.applyLineHeight()
            width: parent.width
            readOnly: true
            selectByMouse: true
            text: plain.model.plainText
            color: plain.palette.text
            selectionColor: Qt.alpha(plain.palette.accent, 0.35)
            font.family: plain.model.lyricFamily
            font.weight: Font.Bold
            font.pixelSize: 0.7 * plain.model.fontSize
            wrapMode: TextEdit.Wrap
            horizontalAlignment: plain.model.align === "left" ? TextEdit.AlignLeft : TextEdit.AlignHCenter
            textFormat: TextEdit.PlainText
        }
    }
}
