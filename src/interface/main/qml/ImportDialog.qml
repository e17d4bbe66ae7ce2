// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import Vell.Main

// The file chooser of the import: made anew for every choice, so the same file can be chosen
// again; the platform's own dialog where there is one, otherwise the in-window one.
FileDialog {
    id: chooser
    required property MainView view

    title: chooser.view.tr.t("import.title")
    nameFilters: ["LRC (*.lrc *.txt)"]
    fileMode: FileDialog.OpenFile
    currentFolder: chooser.view.chooserFolder
    onAccepted: {
        chooser.view.importFile(chooser.selectedFile)
        Qt.callLater(chooser.view.chooserClosed)
    }
    onRejected: Qt.callLater(chooser.view.chooserClosed)
}
