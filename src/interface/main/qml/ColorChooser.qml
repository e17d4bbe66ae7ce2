// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// The chooser of one custom theme colour, drawn in the theme and the interface language: a
// saturation and brightness field, a hue strip, a hex field, Cancel and OK. Every part works by
// keyboard too: arrows move the marks (with Shift in larger steps), Enter accepts, Escape cancels.
T.Popup {
    id: chooser
    required property var host
    property string title
    property color selectedColor: "#ffffff"
    // The colour the user accepted, or nothing when the chooser was cancelled.
    signal finished(bool chosen, color picked)

    property real hue: 0
    property real saturation: 0
    property real value: 1
    // Set from the marks, or exactly the colour typed in the hex field.
    property color current: chooser.selectedColor
    readonly property string hex: chooser.current.toString().slice(0, 7)
    property bool done: false

    // The theme's colours, but its text always readable on the card: custom colours may set white
    // text on a white background, and this chooser is where the user mends that.
    readonly property color card: chooser.host.colors.panel
    readonly property color ink: chooser.contrast(chooser.card, chooser.host.colors.text) >= 4.5
                                 ? chooser.host.colors.text
                                 : chooser.luminance(chooser.card) > 0.18 ? "#151215" : "#ffffff"
    readonly property color faint: chooser.contrast(chooser.card, chooser.host.colors.muted) >= 3
                                   ? chooser.host.colors.muted : Qt.alpha(chooser.ink, 0.7)

    function luminance(c: color): real {
        const f = x => x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4)
        return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b)
    }
    function contrast(a: color, b: color): real {
        const la = chooser.luminance(a)
        const lb = chooser.luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    // A colour as it is: the marks move to it.
    function take(c: color): void {
        chooser.current = c
        // Greys have no hue of their own: the strip keeps where it was.
        if (c.hsvHue >= 0)
            chooser.hue = c.hsvHue
        chooser.saturation = c.hsvSaturation
        chooser.value = c.hsvValue
    }
    function mark(h: real, s: real, v: real): void {
        chooser.hue = h
        chooser.saturation = Math.max(0, Math.min(1, s))
        chooser.value = Math.max(0, Math.min(1, v))
        chooser.current = Qt.hsva(chooser.hue, chooser.saturation, chooser.value, 1)
    }
    function finish(chosen: bool): void {
        if (chooser.done)
            return
        chooser.done = true
        chooser.finished(chosen, chooser.current)
        chooser.close()
    }
    function nudge(event: var, dx: real, dy: real): void {
        const step = (event.modifiers & Qt.ShiftModifier) ? 0.1 : 0.01
        chooser.mark(chooser.hue, chooser.saturation + dx * step, chooser.value + dy * step)
    }

    objectName: "colorChooserPopup"
    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: 300
    implicitHeight: chooser.implicitContentHeight + chooser.topPadding + chooser.bottomPadding
    modal: true
    focus: true
    padding: 16
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    Component.onCompleted: chooser.take(chooser.selectedColor)
    // Closed by Escape or a press outside: cancelled.
    onClosed: chooser.finish(false)

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    background: Rectangle {
        color: chooser.card
        radius: 12
        border.width: 1
        border.color: chooser.host.colors.line
    }

    contentItem: Body {}

    // Made as its own component: the ids inside would otherwise undo the deferred contentItem.
    component Body: ColumnLayout {
        spacing: 12
        Keys.onReturnPressed: chooser.finish(true)
        Keys.onEnterPressed: chooser.finish(true)

        Text {
            Layout.fillWidth: true
            text: chooser.title
            color: chooser.ink
            font.family: chooser.host.family
            font.pixelSize: 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }

        // Saturation grows to the right, brightness upwards, over the pure colour of the hue.
        Rectangle {
            id: field
            objectName: "colorChooserField"
            Layout.fillWidth: true
            implicitHeight: 150
            radius: 6
            color: Qt.hsva(chooser.hue, 1, 1, 1)
            activeFocusOnTab: true
            Accessible.role: Accessible.Slider
            Accessible.name: chooser.host.m.tr.t("display.colorField")
            Keys.onLeftPressed: event => chooser.nudge(event, -1, 0)
            Keys.onRightPressed: event => chooser.nudge(event, 1, 0)
            Keys.onUpPressed: event => chooser.nudge(event, 0, 1)
            Keys.onDownPressed: event => chooser.nudge(event, 0, -1)
            Rectangle {
                anchors.fill: parent
                radius: field.radius
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#ffffffff" }
                    GradientStop { position: 1; color: "#00ffffff" }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: field.radius
                gradient: Gradient {
                    GradientStop { position: 0; color: "#00000000" }
                    GradientStop { position: 1; color: "#ff000000" }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: field.radius
                color: "transparent"
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? chooser.host.colors.accent : chooser.host.colors.line
            }
            Mark {
                x: chooser.saturation * field.width - width / 2
                y: (1 - chooser.value) * field.height - height / 2
                fill: chooser.current
            }
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                function pick(mouse: var): void {
                    chooser.mark(chooser.hue, mouse.x / field.width, 1 - mouse.y / field.height)
                }
                onPressed: mouse => { field.forceActiveFocus(); pick(mouse) }
                onPositionChanged: mouse => pick(mouse)
            }
        }

        // The hue, red to red.
        Rectangle {
            id: strip
            objectName: "colorChooserHue"
            Layout.fillWidth: true
            implicitHeight: 14
            radius: 7
            activeFocusOnTab: true
            Accessible.role: Accessible.Slider
            Accessible.name: chooser.host.m.tr.t("display.colorHue")
            function turn(event: var, direction: int): void {
                const step = (event.modifiers & Qt.ShiftModifier) ? 0.1 : 0.01
                chooser.mark((chooser.hue + direction * step + 1) % 1, chooser.saturation, chooser.value)
            }
            Keys.onLeftPressed: event => strip.turn(event, -1)
            Keys.onRightPressed: event => strip.turn(event, 1)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0 / 6; color: "#ff0000" }
                GradientStop { position: 1 / 6; color: "#ffff00" }
                GradientStop { position: 2 / 6; color: "#00ff00" }
                GradientStop { position: 3 / 6; color: "#00ffff" }
                GradientStop { position: 4 / 6; color: "#0000ff" }
                GradientStop { position: 5 / 6; color: "#ff00ff" }
                GradientStop { position: 6 / 6; color: "#ff0000" }
            }
            border.width: strip.activeFocus ? 2 : 0
            border.color: chooser.host.colors.accent
            Mark {
                x: chooser.hue * strip.width - width / 2
                y: (strip.height - height) / 2
                fill: Qt.hsva(chooser.hue, 1, 1, 1)
            }
            MouseArea {
                anchors.fill: parent
                anchors.topMargin: -4
                anchors.bottomMargin: -4
                preventStealing: true
                function pick(mouse: var): void {
                    chooser.mark(Math.max(0, Math.min(0.9999, mouse.x / strip.width)), chooser.saturation, chooser.value)
                }
                onPressed: mouse => { strip.forceActiveFocus(); pick(mouse) }
                onPositionChanged: mouse => pick(mouse)
            }
        }

        // The colour before and after, and its code.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                implicitWidth: 30
                implicitHeight: 30
                radius: 8
                color: chooser.current
                border.width: 1
                border.color: chooser.host.colors.line
                Rectangle {
                    width: parent.width / 2
                    height: parent.height
                    radius: 8
                    color: chooser.selectedColor
                    border.width: 1
                    border.color: chooser.host.colors.line
                }
            }
            Text {
                text: chooser.host.m.tr.t("display.colorHex")
                color: chooser.faint
                font.family: chooser.host.family
                font.pixelSize: 12
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 30
                radius: 8
                color: Qt.alpha(chooser.ink, 0.06)
                border.width: hexInput.activeFocus ? 2 : 1
                border.color: hexInput.activeFocus ? chooser.host.colors.accent : chooser.host.colors.line
                TextInput {
                    id: hexInput
                    objectName: "colorChooserHex"
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    verticalAlignment: TextInput.AlignVCenter
                    focus: true
                    selectByMouse: true
                    clip: true
                    color: chooser.ink
                    selectionColor: Qt.alpha(chooser.host.colors.accent, 0.4)
                    selectedTextColor: chooser.ink
                    font.family: chooser.host.mono
                    font.pixelSize: 13
                    maximumLength: 7
                    validator: RegularExpressionValidator { regularExpression: /#?[0-9a-fA-F]{0,6}/ }
                    Accessible.name: chooser.host.m.tr.t("display.colorHex")
                    // While it is being typed the field keeps its text; elsewhere it follows the colour.
                    text: chooser.hex
                    onTextEdited: {
                        const digits = hexInput.text.replace("#", "")
                        if (digits.length !== 6)
                            return
                        const n = parseInt(digits, 16)
                        chooser.take(Qt.rgba((n >> 16 & 255) / 255, (n >> 8 & 255) / 255, (n & 255) / 255, 1))
                    }
                    onActiveFocusChanged: if (!hexInput.activeFocus) hexInput.text = Qt.binding(() => chooser.hex)
                    Component.onCompleted: hexInput.selectAll()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            Item { Layout.fillWidth: true }
            ChooserButton {
                objectName: "colorChooserCancel"
                text: chooser.host.m.tr.t("display.colorCancel")
                onClicked: chooser.finish(false)
            }
            ChooserButton {
                objectName: "colorChooserOk"
                primary: true
                text: chooser.host.m.tr.t("display.colorOk")
                onClicked: chooser.finish(true)
            }
        }
    }

    // A ring that shows where the colour lies, filled with it.
    component Mark: Rectangle {
        property color fill
        width: 14
        height: 14
        radius: 7
        color: fill
        border.width: 2
        border.color: "white"
        Rectangle {
            anchors.fill: parent
            anchors.margins: -1
            radius: width / 2
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.45)
        }
    }

    component ChooserButton: T.AbstractButton {
        id: button
        property bool primary: false
        implicitHeight: 32
        implicitWidth: Math.max(72, button.implicitContentWidth + 24)
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.name: button.text
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()
        background: Rectangle {
            radius: height / 2
            color: button.primary
                   ? (button.hovered ? Qt.tint(chooser.host.colors.accent, Qt.alpha(chooser.ink, 0.12)) : chooser.host.colors.accent)
                   : (button.hovered ? Qt.alpha(chooser.ink, 0.08) : "transparent")
            border.width: button.visualFocus ? 2 : (button.primary ? 0 : 1)
            border.color: button.visualFocus ? chooser.ink : chooser.host.colors.line
        }
        contentItem: Text {
            text: button.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: button.primary ? chooser.host.colors.onAccent : chooser.ink
            font.family: chooser.host.family
            font.pixelSize: 13
            font.weight: button.primary ? Font.DemiBold : Font.Medium
        }
    }
}
