// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Root

// A tooltip for any control, shown after a short hover.
Item {
    id: area
    property string text
    property bool hovered: false
    property string fontFamily: "Geist Variable"
    anchors.fill: parent

    HoverTip {
        visible: area.hovered && area.text.length > 0
        text: area.text
        fontFamily: area.fontFamily
    }
}
