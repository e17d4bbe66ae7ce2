// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Vell.Root

// The one button of the main window: a 32 px pill with a hairline, or primary, icon, borderless
// and "on" variants.
T.AbstractButton {
    id: button
    required property var palette
    property string glyph
    property bool primary: false
    property bool iconOnly: false
    property bool borderless: false
    property bool on: false
    property bool showLabel: true
    property string tooltip
    property real glyphSize: 16
    // The glyph turns once every 1.1 s (work under way).
    property bool glyphSpinning: false
    property real spinAngle // 0; a literal here would count as a second binding beside the animation
    NumberAnimation on spinAngle {
        running: button.glyphSpinning
        from: 0
        to: 360
        duration: 1100
        loops: Animation.Infinite
    }
    property int buttonHeight: 32
    property string fontFamily: "Geist Variable"

    implicitHeight: button.buttonHeight
    implicitWidth: button.iconOnly ? button.buttonHeight : button.implicitContentWidth + 24
    leftPadding: button.iconOnly ? 0 : 12
    rightPadding: button.iconOnly ? 0 : 12
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    opacity: button.enabled ? 1 : 0.4
    scale: button.pressed ? 0.97 : 1
    Behavior on scale { NumberAnimation { duration: 100 } }
    Accessible.name: button.text.length > 0 ? button.text : button.tooltip
    Accessible.description: button.tooltip
    ToolTipArea { text: button.tooltip; hovered: button.hovered; fontFamily: button.fontFamily }

    background: Rectangle {
        radius: height / 2
        color: button.primary
               ? (button.hovered ? Qt.tint(button.palette.accent, Qt.alpha(button.palette.text, 0.12)) : button.palette.accent)
               : button.on ? Qt.alpha(button.palette.accent, 0.18)
               : button.hovered ? Qt.alpha(button.palette.text, 0.08) : "transparent"
        border.width: button.primary || button.borderless ? 0 : 1
        border.color: button.on ? Qt.alpha(button.palette.accent, 0.45) : button.palette.line
        Behavior on color { ColorAnimation { duration: 150 } }

        Rectangle {
            // Keyboard focus: a 2 px accent ring 2 px outside the button.
            anchors.fill: parent
            anchors.margins: -4
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: button.palette.accent
            visible: button.visualFocus
        }
    }

    readonly property bool hasGlyph: button.glyph.length > 0
    readonly property bool hasLabel: !button.iconOnly && button.showLabel && button.text.length > 0
    readonly property real glyphPart: button.hasGlyph ? button.glyphSize + (button.hasLabel ? 6 : 0) : 0
    TextMetrics {
        id: labelMetrics
        text: button.text
        font.family: button.fontFamily
        font.pixelSize: 13
        font.weight: button.primary ? Font.DemiBold : Font.Medium
    }

    // When the bar has less room than the label wants, the label ends in an ellipsis. The natural
    // width comes from the metrics, not from the label, which the ellipsis shortens.
    contentItem: Item {
        implicitWidth: button.glyphPart + (button.hasLabel ? Math.ceil(labelMetrics.advanceWidth) + 1 : 0)
        implicitHeight: Math.max(button.glyphSize, labelMetrics.height)
        Row {
            anchors.centerIn: parent
            spacing: 6
            Glyph {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.hasGlyph
                name: button.glyph
                size: button.glyphSize
                color: button.primary ? button.palette.onAccent : button.palette.text
                rotation: button.glyphSpinning ? button.spinAngle : 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.hasLabel
                width: Math.min(Math.ceil(labelMetrics.advanceWidth) + 1, Math.max(0, button.availableWidth - button.glyphPart))
                elide: Text.ElideRight
                text: button.text
                color: button.primary ? button.palette.onAccent : button.palette.text
                font.family: button.fontFamily
                font.pixelSize: 13
                font.weight: button.primary ? Font.DemiBold : Font.Medium
            }
        }
    }
}
