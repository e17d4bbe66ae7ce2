// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Vell.Root

// A window of the program. It is created hidden; the backend sets its policies and shows it.
Window {
    id: window
    required property Interface root

    visible: false
    color: "transparent"

    Rectangle {
        anchors.fill: parent
        visible: !window.root.overlayMode
        color: "#15131a"
        radius: window.root.marks.indexOf("opaque") >= 0 ? 0 : 12
    }
}
