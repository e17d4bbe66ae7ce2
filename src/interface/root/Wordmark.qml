// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Root

// The product's wordmark: the logo mark, "Mabble" at 500 and "Vell" at 800 in the accent.
Row {
    id: mark
    required property var palette
    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: "Mabble Vell"

    LogoMark {
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 14
        color: mark.palette.text
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        Text {
            text: "Mabble"
            color: mark.palette.text
            font.family: "Bricolage Grotesque Variable"
            font.pixelSize: 15
            font.weight: Font.Medium
            font.letterSpacing: -0.035 * 15
        }
        Text {
            text: "Vell"
            color: mark.palette.accent
            font.family: "Bricolage Grotesque Variable"
            font.pixelSize: 15
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.035 * 15
        }
    }
}
