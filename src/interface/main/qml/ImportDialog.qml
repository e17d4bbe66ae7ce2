// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import Vell.Main

// The file chooser of the import: made anew for every choice, so the same file can be chosen
// again; the platform's own dialog where there is one, otherwise the in-window one.
FileDialog {
    id: chooser
    required property ImportChooser importer

    title: chooser.importer.title
    nameFilters: ["LRC (*.lrc *.txt)"]
    fileMode: FileDialog.OpenFile
    currentFolder: chooser.importer.folder
    onAccepted: {
        chooser.importer.importFile(chooser.selectedFile)
        Qt.callLater(chooser.importer.closed)
    }
    onRejected: Qt.callLater(chooser.importer.closed)
}
