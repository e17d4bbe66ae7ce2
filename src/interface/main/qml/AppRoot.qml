// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Vell.Main

// The main window's screens by session status: splash, sign-in, or the main frame.
Item {
    id: app
    required property MainView view

    Loader {
        anchors.fill: parent
        anchors.margins: app.view.browser ? 16 : 0
        sourceComponent: app.view.sessionStatus === "booting" ? splash
                       : app.view.sessionStatus === "signedOut" ? signedOut : frame
    }
    Component { id: splash; Splash {} }
    Component { id: frame; MainFrame { view: app.view } }
    Component { id: signedOut; Splash {} }
}
