// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Main

// The middle of the main window: the synced lines, the plain text, or a message screen.
Item {
    id: stage
    required property MainView view
    readonly property StageModel model: stage.view.stage
    readonly property var palette: stage.model.palette
    clip: true

    // Each screen loads by URL with the view model, so no component crosses creation contexts.
    readonly property string screenFile: {
        switch (stage.model.screen) {
        case "empty": return ""
        case "loading": return "LoadingSkeleton.qml"
        case "synced": return "SyncedView.qml"
        case "plain": return "PlainView.qml"
        default: return "MessageScreen.qml"
        }
    }
    Loader {
        id: screen
        anchors.fill: parent
    }
    function load(): void {
        if (stage.screenFile.length === 0)
            screen.source = ""
        else
            screen.setSource(Qt.resolvedUrl(stage.screenFile), { "view": stage.view })
    }
    onScreenFileChanged: stage.load()
    Component.onCompleted: stage.load()

    // The analysing sweep over the whole stage; it never catches the pointer.
    Sweep {
        anchors.fill: parent
        visible: stage.model.analyzing
        running: stage.model.analyzing && !stage.view.reducedMotion
        color: Qt.alpha(stage.palette.accent, 0.14)
        period: 1300
    }
}
