// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// A plain tooltip for any control: shown after a short hover.
Item {
    id: area
    property string text
    property bool hovered: false
    anchors.fill: parent

    ToolTip.visible: area.hovered && area.text.length > 0
    ToolTip.delay: 600
    ToolTip.text: area.text
}
