// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.LyricView
import Vell.LearnTips
import Vell.Main

// The column of timed lines. The per-frame work (lyric time, current line, fill) is the lyric
// driver's; this file only lays the lines out and glides the column to the current one.
Item {
    id: synced
    objectName: "syncedView"
    required property MainView view
    readonly property StageModel model: synced.view.stage
    readonly property bool narrow: width <= 720
    readonly property var palette: synced.model.palette
    readonly property real side: synced.narrow ? 20 : 48
    readonly property LyricDriver driver: synced.model.driver
    readonly property int current: synced.driver.currentIndex
    readonly property TipStore tips: synced.view.root.tips

    // The column glides so that the middle of the line to show (the current one, or the first while none
    // is current) sits at 42 % of the height. Only the lines near the stage exist; the list moves its
    // content as one piece.
    function glide(animate: bool): void {
        if (column.count === 0)
            return
        // Lines that changed height (rows switched or moved) are placed by the list only on its next
        // polish: lay them out now, or the column is placed by where they were.
        column.forceLayout()
        const index = Math.max(0, synced.current)
        let item = column.itemAtIndex(index)
        if (!item) {
            // Far from what exists (a seek): build the lines around it first, without a glide.
            column.positionViewAtIndex(index, ListView.Center)
            item = column.itemAtIndex(index)
            animate = false
        }
        // A line not laid out yet has no height: placing the column by it sends the list making and
        // dropping lines without end. Its height, once known, calls this again.
        if (!item || item.height <= 0)
            return
        const to = Math.round(item.y + item.height / 2 - 0.42 * synced.height)
        if (!animate || synced.view.reducedMotion) {
            glider.stop()
            column.contentY = to
        } else if (glider.to !== to || !glider.running) {
            glider.start(column.contentY, to)
        }
    }
    onCurrentChanged: synced.glide(true)
    onHeightChanged: synced.glide(false)
    Component.onCompleted: synced.glide(false)
    // New lines of the same count (an analysis arrives or is switched off) have other heights: once
    // the list has made them, the current one goes back to its place.
    Connections {
        target: synced.model
        function onLinesChanged(): void { Qt.callLater(synced.glide, false) }
    }

    ColumnGlide {
        id: glider
        target: column
    }

    ListView {
        id: column
        x: synced.side
        width: Math.round(synced.width - 2 * synced.side)
        height: synced.height
        interactive: false
        // Room to place the first line at 42 % and the last one too.
        topMargin: synced.height
        bottomMargin: synced.height
        // Lines half a stage beyond either edge exist, so that a glide never waits for one.
        cacheBuffer: Math.max(0, Math.round(synced.height / 2))
        spacing: Math.round(0.8 * synced.model.fontSize)
        model: synced.model.lines
        onCountChanged: synced.glide(false)
        onWidthChanged: Qt.callLater(synced.glide, false)

        delegate: Item {
            id: line
            required property var modelData
            required property int index
            readonly property bool isCurrent: line.index === synced.current
            readonly property bool isPast: line.index < synced.current
            width: column.width
            height: Math.ceil(rows.implicitHeight)
            // The original row takes the pointer itself (its word tokens answer it).
            readonly property bool hovered: hover.hovered || original.containsPointer
            opacity: line.isCurrent ? 1 : line.hovered ? 0.75 : line.isPast ? 0.3 : 0.42
            Behavior on opacity { NumberAnimation { duration: 400 } }
            Accessible.role: Accessible.Button
            Accessible.name: line.modelData.text
            // A line that changes height (fonts arrive, the width changes) moves the lines after it. Lines
            // made during a glide do not move the ones that exist, so the glide goes on.
            onHeightChanged: if (line.index <= Math.max(0, synced.current) && !glider.running) Qt.callLater(synced.glide, false)

            HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: synced.model.clickLine(line.index) }

            // The rows stack in the order of the settings; hidden rows take no room.
            Item {
                id: rows
                width: parent.width
                implicitHeight: line.offsetOf("") - 2
                readonly property real gap: 2

                LyricLine {
                    id: original
                    width: rows.width
                    y: line.offsetOf("orig")
                    visible: synced.model.rowOrder.indexOf("orig") >= 0
                    segments: line.modelData.segs
                    spans: line.modelData.spans ?? []
                    rubyVisible: synced.model.ruby
                    marksVisible: synced.model.marks
                    font: Qt.font({ "family": synced.model.lyricFamily, "pixelSize": synced.model.fontSize, "weight": Font.Bold })
                    letterSpacing: 0.02
                    horizontalAlignment: synced.model.align === "left" ? LyricLine.AlignLeft : LyricLine.AlignHCenter
                    sungColor: synced.palette.sung
                    unsungColor: synced.palette.unsung
                    phraseColor: Qt.alpha(synced.palette.accent, 0.6)
                    grammarColor: Qt.alpha(synced.palette.text, 0.55)
                    fill: line.isCurrent ? LyricLine.Current : line.isPast ? LyricLine.Past : LyricLine.Future
                    // Word tokens drive the word tip; the tip's token and its group are highlighted.
                    tokensInteractive: true
                    lineCursor: Qt.PointingHandCursor
                    highlightSegment: synced.tips.lineIndex === line.index ? synced.tips.segment : -1
                    highlightColor: Qt.alpha(synced.palette.text, 0.11)
                    onTokenEntered: (segment, rect) => synced.tips.enter(line.index, segment, rect)
                    onTokenExited: segment => synced.tips.exit(line.index, segment)
                    onTokenClicked: (segment, rect) => synced.tips.tap(line.index, segment, rect)
                    Component.onCompleted: synced.driver.attachLine(line.index, original)
                }
                Text {
                    id: translation
                    width: rows.width
                    y: line.offsetOf("tr")
                    visible: synced.model.rowOrder.indexOf("tr") >= 0 && text.length > 0
                    text: line.modelData.tr ?? ""
                    color: synced.palette.muted
                    font.family: synced.model.uiFamily
                    font.pixelSize: 0.5 * synced.model.fontSize
                    font.weight: Font.Medium
                    lineHeight: 1.5
                    wrapMode: Text.Wrap
                    horizontalAlignment: synced.model.align === "left" ? Text.AlignLeft : Text.AlignHCenter
                }
                Text {
                    id: romanisation
                    width: rows.width
                    y: line.offsetOf("rom")
                    visible: synced.model.rowOrder.indexOf("rom") >= 0 && text.length > 0
                    text: line.modelData.ro ?? ""
                    color: synced.palette.muted
                    font.family: "Geist Mono Variable"
                    font.pixelSize: 0.4 * synced.model.fontSize
                    lineHeight: 1.5
                    wrapMode: Text.Wrap
                    horizontalAlignment: synced.model.align === "left" ? Text.AlignLeft : Text.AlignHCenter
                }
            }

            // Top of a row: the heights of the shown rows before it ("" gives the total).
            function offsetOf(id: string): real {
                let y = 0
                for (const row of synced.model.rowOrder) {
                    if (row === id)
                        return y
                    const item = row === "orig" ? original : row === "tr" ? translation : romanisation
                    if (item.visible)
                        y += item.height + rows.gap
                }
                return y
            }
        }
    }

    // The column fades out at the top and bottom edges (fully visible from 14 % to 86 %).
    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: parent.height * 0.14
        gradient: Gradient {
            GradientStop { position: 0; color: synced.view.frameColor }
            GradientStop { position: 1; color: Qt.alpha(synced.view.frameColor, 0) }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: parent.height * 0.14
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.alpha(synced.view.frameColor, 0) }
            GradientStop { position: 1; color: synced.view.frameColor }
        }
    }
}
