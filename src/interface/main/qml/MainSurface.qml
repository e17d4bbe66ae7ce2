// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Root
import Vell.Main

// The main window's surface: its view model and the screens it drives.
FocusScope {
    id: surface
    required property Interface root

    MainView {
        id: view
        root: surface.root
    }
    AppRoot {
        anchors.fill: parent
        focus: true
        view: view
    }
}
