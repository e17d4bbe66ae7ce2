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

    Column {
        id: content
        spacing: 6
        x: view.preview ? Math.round(surface.width * 0.1) : 0
        y: view.preview ? surface.height - height - 60 : 0
        width: view.preview ? surface.width - 2 * x : surface.width
        onHeightChanged: view.fitHeight(content.height)
        Component.onCompleted: view.fitHeight(content.height)

        LyricBox {
            width: content.width
            view: view
        }
        Toolbar {
            anchors.right: parent.right
            view: view
        }
    }

    // Movement anywhere over the overlay shows the toolbar; leaving it starts the short delay.
    HoverHandler {
        onPointChanged: if (hovered) view.pointerMoved(point.scenePosition)
        onHoveredChanged: if (!hovered) view.pointerLeft()
    }
}
