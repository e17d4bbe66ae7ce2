// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Vell.Main

// The middle of the main window: the synced lines, the plain text, or a message screen.
Item {
    id: stage
    required property MainView view
    readonly property var palette: stage.view.palette
    readonly property bool narrow: stage.width <= 720
    clip: true

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (stage.view.screen) {
            case "empty": return null
            case "loading": return skeleton
            case "synced": return synced
            case "plain": return plain
            default: return message
            }
        }
    }

    Component {
        id: message
        MessageScreen { view: stage.view }
    }
    Component {
        id: skeleton
        LoadingSkeleton { view: stage.view; narrow: stage.narrow }
    }
    Component {
        id: plain
        PlainView { view: stage.view; narrow: stage.narrow }
    }
    Component {
        id: synced
        SyncedView { view: stage.view; narrow: stage.narrow }
    }

    // The analysing sweep over the whole stage; it never catches the pointer.
    Sweep {
        anchors.fill: parent
        visible: stage.view.analyzing
        running: stage.view.analyzing && !stage.view.reducedMotion
        color: Qt.alpha(stage.palette.accent, 0.14)
        period: 1300
    }
}
