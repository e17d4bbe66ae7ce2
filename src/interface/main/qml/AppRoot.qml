// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Main

// The main window's screens by session status: splash, sign-in, or the main frame.
FocusScope {
    id: app
    required property MainView view
    readonly property string screenFile: app.view.sessionStatus === "booting" ? Qt.resolvedUrl("Splash.qml")
                                       : app.view.sessionStatus === "signedOut" ? "qrc:/Vell/Account/qml/SignInScreen.qml"
                                       : Qt.resolvedUrl("MainFrame.qml")

    // The main frame's shortcuts. Keys typed into editable text are taken there first and
    // never reach this handler.
    Keys.onPressed: event => {
        event.accepted = app.view.sessionStatus === "signedIn" && app.view.key(event.key, event.modifiers, false)
    }

    // Outside the desktop program the page brings its own backdrop: two soft glows on plum.
    Rectangle {
        anchors.fill: parent
        visible: app.view.browser
        color: "#141219"
        Glow { cx: 0.16; cy: 0.24; rx: 0.60; ry: 0.70; tint: "#50305c" }
        Glow { cx: 0.86; cy: 0.82; rx: 0.55; ry: 0.60; tint: "#17505e" }
    }

    // Screens load by URL with their view model (the sign-in screen with the root), so no
    // component crosses creation contexts.
    Loader {
        id: screen
        anchors.fill: parent
        anchors.margins: app.view.browser ? 16 : 0
        focus: true
    }
    function show(): void {
        if (app.view.sessionStatus === "signedOut")
            screen.setSource(app.screenFile, { "root": app.view.root, "focus": true })
        else
            screen.setSource(app.screenFile, { "view": app.view, "focus": true })
    }
    onScreenFileChanged: app.show()
    Component.onCompleted: {
        app.show()
        app.view.root.bootSession()
    }
}
