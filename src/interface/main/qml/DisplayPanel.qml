// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Vell.Main

// The display settings: theme, opacity, text size, rows, languages and alignment, one file each.
// Every control writes the settings at once through the panel's model.
FocusScope {
    id: panel
    objectName: "displayPanelRoot"
    required property MainView view
    property real maxHeight: 600
    readonly property var colors: panel.view.palette
    readonly property string family: panel.view.uiFamily
    readonly property string mono: "Geist Mono Variable"
    readonly property DisplayPanelModel m: panelModel
    readonly property Loader chooser: colorChooser

    DisplayPanelModel {
        id: panelModel
        view: panel.view
    }

    width: 320
    height: Math.min(content.implicitHeight + 32, panel.maxHeight)
    Accessible.role: Accessible.Dialog
    Accessible.name: panelModel.tr.t("display.aria")

    // A large soft shadow, 24 px down: rings of falling opacity instead of a blur pass.
    Repeater {
        model: 10
        Rectangle {
            required property int index
            x: -3 * index
            y: 24 - 3 * index
            width: panel.width + 6 * index
            height: panel.height + 6 * index
            radius: 12 + 3 * index
            color: "transparent"
            border.width: 3
            border.color: Qt.rgba(0, 0, 0, 0.4 * Math.pow(0.62, index + 1))
        }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        color: panel.colors.panel
        radius: 12
        border.width: 1
        border.color: panel.colors.line
        // Clicks and wheel turns on the card's empty places stay here: they neither close the
        // panel nor reach the stage underneath.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => { wheel.accepted = true }
        }
    }

    Flickable {
        id: flick
        objectName: "displayPanelScroll"
        anchors.fill: parent
        anchors.margins: 16
        anchors.rightMargin: 10
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar {
            policy: flick.contentHeight > flick.height ? C.ScrollBar.AlwaysOn : C.ScrollBar.AlwaysOff
            contentItem: Rectangle {
                implicitWidth: 4
                radius: 2
                color: Qt.alpha(panel.colors.text, 0.25)
            }
        }

        ColumnLayout {
            id: content
            width: flick.width - 6
            spacing: 18

            ThemeSection { host: panel }
            OpacitySection { host: panel }
            TextSizeSection { host: panel }
            RowsSection {
                host: panel
                SwitchesSection { host: panel }
            }
            LanguagesSection { host: panel }
            AlignSection { host: panel }
        }
    }

    // The custom colours are chosen in the panel's own colour chooser, made only while it is open.
    // The keys go back where they were when it opened (or to the panel), so Escape and the
    // player's keys work again at once.
    Loader {
        id: colorChooser
        objectName: "colorChooser"
        property string field
        property Item returnFocus
        function choose(field: string, picked: color, title: string): void {
            colorChooser.field = field
            colorChooser.returnFocus = panel.Window.activeFocusItem
            colorChooser.setSource(Qt.resolvedUrl("ColorChooser.qml"),
                                   { "host": panel, "selectedColor": picked, "title": title })
        }
        onLoaded: {
            const dialog = colorChooser.item as ColorChooser
            if (!dialog)
                return
            dialog.finished.connect((chosen, picked) => {
                if (chosen)
                    panelModel.setCustomColor(colorChooser.field, picked)
                Qt.callLater(() => {
                    colorChooser.source = ""
                    const back = colorChooser.returnFocus
                    colorChooser.returnFocus = null
                    if (back && back.visible)
                        back.forceActiveFocus()
                    else
                        panel.forceActiveFocus()
                })
            })
            dialog.open()
        }
    }
}
