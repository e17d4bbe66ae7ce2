// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Vell.Root
import Vell.Overlay

// The desktop overlay: the lyric box and, below it on the right, the toolbar. Inside the desktop
// program the window is exactly as tall as this column; in preview mode the column sits at the
// bottom of the page.
Item {
    id: surface
    required property Interface root

    OverlayView {
        id: view
        root: surface.root
        window: surface.Window.window
    }

    // A column of the box and, 6 pixels below it, the toolbar; but while the pointer is on the
    // toolbar the toolbar stays where it is, so a line of another height does not move the button
    // under the pointer away (the window's top stays put as its height changes).
    Item {
        id: content
        x: view.preview ? Math.round(surface.width * 0.1) : 0
        y: view.preview ? surface.height - height - 60 : 0
        width: view.preview ? surface.width - 2 * x : surface.width
        height: toolbar.visible ? toolbar.y + toolbar.height : box.height
        onHeightChanged: view.fitHeight(content.height)
        Component.onCompleted: view.fitHeight(content.height)

        LyricBox {
            id: box
            width: content.width
            view: view
        }
        Toolbar {
            id: toolbar
            property real pinnedY: -1
            anchors.right: parent.right
            y: toolbar.pinnedY >= 0 ? toolbar.pinnedY : box.height + 6
            view: view
            onHoveredChanged: toolbar.pinnedY = toolbar.hovered && !view.preview ? toolbar.y : -1
            onVisibleChanged: if (!toolbar.visible) toolbar.pinnedY = -1
        }
    }

    // Movement anywhere over the overlay shows the toolbar; leaving it starts the short delay.
    HoverHandler {
        onPointChanged: if (hovered) view.pointerMoved(point.scenePosition)
        onHoveredChanged: if (!hovered) view.pointerLeft()
    }
}
