// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Root

// One toolbar button: a glyph or two letters on a 28-pixel square, with its tooltip.
Rectangle {
    id: button
    property string glyph
    property string label
    property string tip
    property bool on: false
    signal clicked()

    width: 28
    height: 28
    radius: 14
    color: button.on ? "#33ffffff" : hover.hovered ? "#1fffffff" : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: button.tip
    Accessible.checkable: button.glyph === "translate"
    Accessible.checked: button.on

    Glyph {
        anchors.centerIn: parent
        visible: button.glyph.length > 0
        name: button.glyph
        size: 15
        color: "#f4f4f5"
    }
    Text {
        anchors.centerIn: parent
        visible: button.label.length > 0
        text: button.label
        color: "#f4f4f5"
        font.family: "Geist Variable"
        font.weight: Font.DemiBold
        // 11.5 pixels: pixel sizes are whole, so a 12-pixel text drawn a little smaller.
        font.pixelSize: 12
        scale: 11.5 / 12
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: button.clicked() }

    HoverTip {
        visible: hover.hovered && button.tip.length > 0
        text: button.tip
    }
}
