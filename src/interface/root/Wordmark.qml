// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// The product's wordmark, the same on every surface: the logo mark, then the two words of the
// name, "Mabble" at 500 and "Vell" at 800 in the accent, a word space between them.
Row {
    id: mark
    property real size: 15
    property color textColor
    property color accentColor
    spacing: Math.round(mark.size / 3)
    Accessible.role: Accessible.StaticText
    Accessible.name: "Mabble Vell"

    LogoMark {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.round(mark.size * 4 / 3)
        height: Math.round(mark.size * 14 / 15)
        color: mark.textColor
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "Mabble"
        color: mark.textColor
        font.family: "Bricolage Grotesque Variable"
        font.pixelSize: mark.size
        font.weight: Font.Medium
        font.letterSpacing: -0.035 * mark.size
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "Vell"
        color: mark.accentColor
        font.family: "Bricolage Grotesque Variable"
        font.pixelSize: mark.size
        font.weight: Font.ExtraBold
        font.letterSpacing: -0.035 * mark.size
    }
}
