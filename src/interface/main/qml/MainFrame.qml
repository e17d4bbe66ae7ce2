// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import Vell.Main

// The main frame: top bar, stage, bottom bar; panels, tips, update bar and notice above them.
Rectangle {
    id: frame
    required property MainView view
    readonly property var palette: frame.view.palette

    color: frame.view.frameColor
    radius: frame.view.opaque ? 0 : 12
    clip: true
    focus: true
    Component.onCompleted: frame.view.frameShown(true)
    Component.onDestruction: frame.view.frameShown(false)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TopBar {
            view: frame.view
            Layout.fillWidth: true
            Layout.preferredHeight: 52
        }
        Stage {
            view: frame.view
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        BottomBar {
            view: frame.view
            Layout.fillWidth: true
            Layout.preferredHeight: 60
        }
    }

    // A click anywhere outside the open panel closes it.
    MouseArea {
        anchors.fill: parent
        visible: frame.view.panel.length > 0
        onClicked: frame.view.closePanel()
    }

    Loader {
        id: displayPanel
        objectName: "displayPanel"
        active: frame.view.panel === "display"
        x: frame.width - width - 12
        y: 56
        onLoaded: {
            const panel = displayPanel.item as DisplayPanel
            panel.maxHeight = Qt.binding(() => frame.height - 72)
            panel.forceActiveFocus()
        }
        Component.onCompleted: displayPanel.setSource(Qt.resolvedUrl("DisplayPanel.qml"), { "view": frame.view })
    }

    FileDialog {
        id: chooser
        nameFilters: ["LRC (*.lrc *.txt)"]
        fileMode: FileDialog.OpenFile
        onAccepted: frame.view.importFile(chooser.selectedFile)
    }
    Connections {
        target: frame.view
        function onImportRequested(): void { chooser.open() }
    }

    UpdateBar {
        store: frame.view.root.updates
        tr: frame.view.tr
        palette: frame.palette
        fontFamily: frame.view.uiFamily
        reducedMotion: frame.view.reducedMotion
        z: 90
    }

    Notice {
        store: frame.view.notices
        fontFamily: frame.view.uiFamily
        y: frame.height - 76 - height
        z: 100
    }
}
