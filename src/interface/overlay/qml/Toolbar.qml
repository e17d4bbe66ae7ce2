// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Overlay

// The toolbar pill under the lyric box. It takes no room while hidden, so the window shrinks.
Rectangle {
    id: bar
    required property OverlayView view

    objectName: "toolbar"

    visible: bar.view.toolbarShown
    implicitWidth: buttons.width + 6
    implicitHeight: buttons.height + 6
    radius: height / 2
    color: "#eb18181c"
    border.color: "#1fffffff"
    border.width: 1

    // Fades in and slides 4 pixels down into place.
    transform: Translate { id: slide }
    onVisibleChanged: if (visible) appear.restart()
    ParallelAnimation {
        id: appear
        NumberAnimation { target: bar; property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation { target: slide; property: "y"; from: -4; to: 0; duration: 150 }
    }

    readonly property bool hovered: hover.hovered
    HoverHandler {
        id: hover
        onHoveredChanged: hover.hovered ? bar.view.toolbarEntered() : bar.view.toolbarLeft()
    }

    Row {
        id: buttons
        x: 3
        y: 3
        spacing: 3
        ToolButton { glyph: "lock"; tip: bar.view.lockTooltip; onClicked: bar.view.lock() }
        ToolButton { label: "A\u2212"; tip: bar.view.tr.t("overlay.smaller"); onClicked: bar.view.smaller() }
        ToolButton { label: "A+"; tip: bar.view.tr.t("overlay.bigger"); onClicked: bar.view.bigger() }
        ToolButton { glyph: "drop"; tip: bar.view.tr.t("overlay.fainter"); onClicked: bar.view.fainter() }
        ToolButton { glyph: "drop-half-filled"; tip: bar.view.tr.t("overlay.darker"); onClicked: bar.view.darker() }
        ToolButton { glyph: "half-circle-filled"; tip: bar.view.backingTooltip; onClicked: bar.view.toggleBase() }
        ToolButton {
            glyph: "translate"
            on: bar.view.showTr
            tip: bar.view.tr.t("overlay.translation")
            onClicked: bar.view.toggleTranslation()
        }
        ToolButton { glyph: "app-window"; tip: bar.view.tr.t("overlay.openMain"); onClicked: bar.view.openMain() }
        ToolButton { glyph: "x"; tip: bar.view.tr.t("overlay.close"); onClicked: bar.view.close() }
    }
}
