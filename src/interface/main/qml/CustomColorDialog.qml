// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Dialogs

// The toolkit's colour chooser for one custom theme colour; loaded only while it is open, so a
// system without the dialogs module loses only this chooser.
ColorDialog {
    id: dialog
    // The colour the user accepted, or nothing when the dialog was cancelled.
    signal finished(bool chosen, color picked)
    modality: Qt.ApplicationModal
    onAccepted: dialog.finished(true, dialog.selectedColor)
    onRejected: dialog.finished(false, dialog.selectedColor)
}
