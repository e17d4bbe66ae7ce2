// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Qt.labs.folderlistmodel
import Vell.Main

// The in-window chooser of the import, made anew for every choice so the same file can be chosen
// again. A path field on top (type or paste a path; Return opens a folder or imports a file), the
// folder's lyrics files below, drawn in the theme's colours.
Popup {
    id: chooser
    required property ImportChooser importer
    required property MainView view
    readonly property var palette: chooser.view.palette
    readonly property string family: chooser.view.uiFamily
    property url folder: chooser.importer.folder
    property string error: ""

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(560, (parent ? parent.width : 560) - 32)
    height: Math.min(460, (parent ? parent.height : 460) - 32)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 16
    onOpened: {
        path.text = chooser.importer.resolve(".", chooser.folder).path
        path.forceActiveFocus()
    }
    onClosed: Qt.callLater(chooser.importer.closed)

    // The frame stays in sight behind the chooser, dimmed.
    T.Overlay.modal: Rectangle { color: Qt.alpha("#000000", 0.45) }

    background: Rectangle {
        radius: 14
        color: chooser.palette.panel
        border.color: chooser.palette.line
    }

    // A folder is shown, a file imported; anything else says so and keeps what was typed.
    function go(typed: string): void {
        const target = chooser.importer.resolve(typed, chooser.folder)
        if (target.kind === "folder") {
            chooser.folder = target.url
            path.text = target.path
            files.currentIndex = -1
            chooser.error = ""
        } else if (target.kind === "file") {
            chooser.importer.importFile(target.url)
            chooser.close()
        } else {
            chooser.error = chooser.view.tr.t("import.noSuchPath")
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        // Escape from the field or the list closes the chooser, as from the popup itself.
        Keys.onEscapePressed: chooser.close()

        Text {
            Layout.fillWidth: true
            text: chooser.importer.title
            color: chooser.palette.text
            font.family: chooser.family
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            text: chooser.view.tr.t("import.pathLabel")
            color: chooser.palette.muted
            font.family: chooser.family
            font.pixelSize: 12
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            VButton {
                objectName: "importUp"
                palette: chooser.palette
                fontFamily: chooser.family
                text: "↑"
                tooltip: chooser.view.tr.t("import.up")
                Accessible.name: chooser.view.tr.t("import.up")
                onClicked: chooser.go("..")
            }
            TextField {
                id: path
                objectName: "importPath"
                Layout.fillWidth: true
                selectByMouse: true
                placeholderText: chooser.view.tr.t("import.pathHint")
                color: chooser.palette.text
                placeholderTextColor: chooser.palette.muted
                selectionColor: chooser.palette.accent
                selectedTextColor: chooser.palette.onAccent
                font.family: chooser.family
                font.pixelSize: 13
                Accessible.name: chooser.view.tr.t("import.pathLabel")
                background: Rectangle {
                    implicitHeight: 32
                    radius: 8
                    color: chooser.palette.bg
                    border.color: path.activeFocus ? chooser.palette.accent : chooser.palette.line
                }
                onTextEdited: chooser.error = ""
                onAccepted: chooser.go(path.text)
                Keys.onDownPressed: {
                    if (files.count > 0) {
                        files.currentIndex = Math.max(0, files.currentIndex)
                        files.forceActiveFocus()
                    }
                }
            }
        }
        Text {
            objectName: "importError"
            Layout.fillWidth: true
            visible: chooser.error.length > 0
            text: chooser.error
            color: chooser.palette.accent
            font.family: chooser.family
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 8
            color: chooser.palette.bg
            border.color: chooser.palette.line
            clip: true

            ListView {
                id: files
                objectName: "importFiles"
                anchors.fill: parent
                anchors.margins: 4
                currentIndex: -1
                keyNavigationEnabled: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                model: FolderListModel {
                    id: listing
                    folder: chooser.folder
                    nameFilters: ["*.lrc", "*.LRC", "*.txt", "*.TXT"]
                    showDirsFirst: true
                    showDotAndDotDot: false
                    showHidden: false
                    sortCaseSensitive: false
                }
                // The chosen row in the accent with its own text colour: readable on every theme.
                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string fileName
                    required property string filePath
                    required property bool fileIsDir
                    readonly property bool chosen: ListView.isCurrentItem
                    width: ListView.view.width
                    height: 30
                    radius: 6
                    color: row.chosen ? chooser.palette.accent
                         : rowHover.hovered ? Qt.alpha(chooser.palette.text, 0.07) : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.fileName
                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        verticalAlignment: Text.AlignVCenter
                        text: row.fileName + (row.fileIsDir ? "/" : "")
                        color: row.chosen ? chooser.palette.onAccent : row.fileIsDir ? chooser.palette.muted : chooser.palette.text
                        font.family: chooser.family
                        font.pixelSize: 13
                        font.weight: row.fileIsDir ? Font.Medium : Font.Normal
                        elide: Text.ElideMiddle
                    }
                    HoverHandler { id: rowHover }
                    TapHandler {
                        onTapped: {
                            files.currentIndex = row.index
                            path.text = row.filePath
                        }
                        onDoubleTapped: chooser.go(row.filePath)
                    }
                }
                onCurrentIndexChanged: {
                    if (files.currentItem && files.activeFocus)
                        path.text = listing.get(files.currentIndex, "filePath")
                }
                Keys.onReturnPressed: chooser.go(path.text)
                Keys.onEnterPressed: chooser.go(path.text)
            }
            Text {
                anchors.centerIn: parent
                visible: files.count === 0
                text: chooser.view.tr.t("import.emptyFolder")
                color: chooser.palette.muted
                font.family: chooser.family
                font.pixelSize: 13
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            VButton {
                objectName: "importCancel"
                palette: chooser.palette
                fontFamily: chooser.family
                text: chooser.view.tr.t("import.cancel")
                onClicked: chooser.close()
            }
            VButton {
                objectName: "importOpen"
                palette: chooser.palette
                fontFamily: chooser.family
                primary: true
                enabled: path.text.trim().length > 0
                text: chooser.view.tr.t("import.open")
                onClicked: chooser.go(path.text)
            }
        }
    }
}
