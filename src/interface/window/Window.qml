// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Vell.Root

// A window of the program: the main screens, or the desktop overlay. Created hidden; the
// backend applies its policies and shows it.
Window {
    id: window
    required property Interface root

    // Held, the surface waits for loadSurface() (the overlay waits for the main window's first frame).
    property bool holdSurface: false

    visible: false
    color: "transparent"

    function loadSurface(): void {
        if (surface.status !== Loader.Null)
            return
        if (window.root.overlayMode)
            surface.setSource("qrc:/Vell/Overlay/qml/OverlaySurface.qml", { "root": window.root })
        else
            surface.setSource("qrc:/Vell/Main/qml/MainSurface.qml", { "root": window.root, "focus": true })
    }

    // The main screens load by URL with their required root, so no component crosses contexts.
    Loader {
        id: surface
        anchors.fill: parent
        focus: true
        Component.onCompleted: if (!window.holdSurface) window.loadSurface()
    }
}
