// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Window
import Vell.Root
import Vell.Main

// (Unbound on purpose: the window is made from C++, outside any QML creation context.)
// A window of the program: the main screens, or the desktop overlay. Created hidden; the
// backend applies its policies and shows it.
Window {
    id: window
    required property Interface root

    visible: false
    color: "transparent"

    Loader {
        anchors.fill: parent
        active: !window.root.overlayMode
        focus: true
        sourceComponent: mainSurface
    }
    Component {
        id: mainSurface
        MainSurface { root: window.root; focus: true }
    }
}
