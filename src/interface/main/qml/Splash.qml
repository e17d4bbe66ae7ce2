// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Root
import Vell.Main

// While the session boots: the logo mark, 54 × 36, in the default accent; drags the window.
Item {
    id: splash
    required property MainView view
    LogoMark {
        anchors.centerIn: parent
        width: 54
        height: 36
        color: "#FF7C95"
    }
    DragHandler {
        target: null
        onActiveChanged: if (active) splash.Window.window.startSystemMove()
    }
}
