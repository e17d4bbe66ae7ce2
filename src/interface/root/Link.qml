// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Root

// Every link of the interface. A click that would leave the window (a new context, or
// Control/Shift held) goes to the system's browser or mail program; other clicks stay here.
Text {
    id: link
    required property Interface root
    property string url
    property bool newContext: true
    signal activated

    textFormat: Text.PlainText
    font.underline: area.containsMouse
    Accessible.role: Accessible.Link
    Accessible.name: link.text
    Accessible.onPressAction: link.follow(Qt.NoModifier)

    function follow(modifiers: int): void {
        if (!link.root.openLink(link.url, link.newContext, modifiers))
            link.activated()
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton
        onClicked: mouse => link.follow(mouse.modifiers)
    }
}
