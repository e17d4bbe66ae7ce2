// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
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
    Component.onCompleted: {
        frame.view.styleWindow(frame.Window.window)
        frame.view.frameShown(true)
    }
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

    // The word tip over the stage, under the panels; keys typed into it go back to the player once it
    // closes.
    WordTip {
        view: frame.view
        area: frame
        onKeysReleased: frame.forceActiveFocus()
    }

    // A click anywhere outside the open panel closes it; meanwhile the lines under it are not hovered.
    // A press on the other panel's button goes through to it, so one click switches panels.
    MouseArea {
        anchors.fill: parent
        visible: frame.view.panel.length > 0
        hoverEnabled: true
        readonly property var buttons: ({ "display": "displayButton", "account": "avatar" })
        function otherButtonAt(x: real, y: real): bool {
            for (const panel in buttons) {
                if (panel === frame.view.panel)
                    continue
                const button = frame.findItem(frame, buttons[panel])
                if (button && button.visible && button.contains(button.mapFromItem(frame, x, y)))
                    return true
            }
            return false
        }
        onPressed: mouse => { mouse.accepted = !otherButtonAt(mouse.x, mouse.y) }
        onClicked: frame.view.closePanel()
    }
    function findItem(at: Item, name: string): Item {
        if (at.objectName === name)
            return at
        for (let i = 0; i < at.children.length; ++i) {
            const found = frame.findItem(at.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // The account panel under the avatar (its module loads by URL with the window's root).
    Loader {
        id: accountPanel
        active: frame.view.panel === "account"
        z: 10
        x: frame.width - width - 12
        y: 56
        onLoaded: (accountPanel.item as Item).forceActiveFocus()
        // The player keys belong to the frame again once the panel is gone.
        onActiveChanged: if (!active) frame.forceActiveFocus()
        Component.onCompleted: {
            frame.view.addPanel("account")
            accountPanel.setSource("qrc:/Vell/Account/qml/AccountPanel.qml",
                { "root": frame.view.root, "palette": frame.palette, "maxHeight": frame.height - 80 })
        }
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
        onActiveChanged: if (!active) frame.forceActiveFocus()
        Component.onCompleted: {
            frame.view.addPanel("display")
            displayPanel.setSource(Qt.resolvedUrl("DisplayPanel.qml"), { "view": frame.view })
        }
    }

    // Made only while open; the keyboard comes back to the frame as soon as it closes.
    Loader {
        id: chooser
        onLoaded: (chooser.item as ImportDialog).open()
    }
    Connections {
        target: frame.view.importer
        function onOpenChanged(): void {
            if (frame.view.importer.open) {
                chooser.setSource(Qt.resolvedUrl("ImportDialog.qml"), { "importer": frame.view.importer, "view": frame.view })
            } else {
                chooser.source = ""
                frame.forceActiveFocus()
            }
        }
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
        objectName: "notice"
        store: frame.view.notices
        fontFamily: frame.view.uiFamily
        y: frame.height - 76 - height
        z: 100
    }
}
