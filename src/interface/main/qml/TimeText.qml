// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick

// m:ss in the monospaced face, digits of equal width, centred in at least 34 px.
Text {
    id: time
    required property var palette
    property string fontFamily: "Geist Mono Variable"
    color: time.palette.muted
    font.family: time.fontFamily
    font.pixelSize: 12
    horizontalAlignment: Text.AlignHCenter
    width: Math.max(34, implicitWidth)
}
