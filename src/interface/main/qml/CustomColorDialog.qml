// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Dialogs

// The toolkit's colour chooser for one custom theme colour; loaded only while it is open, so a
// system without the dialogs module loses only this chooser.
ColorDialog {
    modality: Qt.ApplicationModal
}
