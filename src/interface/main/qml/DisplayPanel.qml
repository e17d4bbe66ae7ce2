// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import QtQuick.Templates as T
import Vell.Main

// The display settings: theme, opacity, text size, rows, languages and alignment. Every control
// writes the settings at once through the panel's model.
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

            // Theme
            Section {
                host: panel
                title: panelModel.tr.t("display.theme")
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        // A fixed count: the items live on when a value changes, and so does the keyboard focus.
                        model: panelModel.swatches.length
                        Swatch { host: panel }
                    }
                }
                Text {
                    objectName: "themeLine"
                    Layout.fillWidth: true
                    text: panelModel.themeLine
                    color: panel.colors.muted
                    font.family: panel.family
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    visible: panelModel.customTheme
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    spacing: 8
                    Repeater {
                        model: panelModel.customColors.length
                        ColorPicker { host: panel }
                    }
                }
            }

            // Background opacity
            Section {
                host: panel
                title: panelModel.tr.t("display.alpha")
                value: panelModel.alpha + "%"
                VSlider {
                    host: panel
                    objectName: "alphaSlider"
                    from: 0
                    to: 100
                    value: panelModel.alpha
                    Accessible.name: panelModel.tr.t("display.alpha")
                    onMoved: panelModel.setAlpha(Math.round(value))
                }
            }

            // Text size
            Section {
                host: panel
                title: panelModel.tr.t("display.fontSize")
                value: panelModel.fontSize + "px"
                VSlider {
                    host: panel
                    objectName: "fontSizeSlider"
                    from: panelModel.minFontSize
                    to: panelModel.maxFontSize
                    value: panelModel.fontSize
                    Accessible.name: panelModel.tr.t("display.fontSize")
                    onMoved: panelModel.setFontSize(Math.round(value))
                }
            }

            // Rows, readings and marks
            Section {
                host: panel
                title: panelModel.tr.t("display.rows")
                Repeater {
                    model: panelModel.rows.length
                    RowItem { host: panel }
                }
                VCheck {
                    host: panel
                    objectName: "rubyCheck"
                    Layout.topMargin: 2
                    text: panelModel.tr.t("display.ruby")
                    checked: panelModel.ruby
                    onToggled: panelModel.setRuby(checked)
                }
                VCheck {
                    host: panel
                    objectName: "marksCheck"
                    Layout.topMargin: 2
                    text: panelModel.tr.t("display.marks")
                    checked: panelModel.marks
                    onToggled: panelModel.setMarks(checked)
                }
                Hint { host: panel; text: panelModel.tr.t("display.rowsHint") }
            }

            // Languages
            Section {
                host: panel
                title: panelModel.tr.t("display.language")
                LangChoice {
                    host: panel
                    objectName: "uiLangChoice"
                    label: panelModel.tr.t("display.uiLang")
                    choices: panelModel.uiLanguages
                    current: panelModel.uiLangIndex
                    onChosen: code => panelModel.setUiLang(code)
                }
                LangChoice {
                    host: panel
                    objectName: "songLangChoice"
                    visible: panelModel.hasSong
                    label: panelModel.tr.t("display.songLang")
                    choices: panelModel.songLanguages
                    current: panelModel.songLangIndex
                    onChosen: code => panelModel.setSongLang(code)
                }
                LangChoice {
                    host: panel
                    objectName: "glossChoice"
                    label: panelModel.tr.t("display.gloss")
                    choices: panelModel.uiLanguages
                    current: panelModel.glossIndex
                    onChosen: code => panelModel.setGloss(code)
                }
                Hint { host: panel; text: panelModel.tr.t("display.glossHint") }
            }

            // Alignment
            Section {
                host: panel
                title: panelModel.tr.t("display.align")
                Rectangle {
                    objectName: "alignControl"
                    Layout.fillWidth: true
                    implicitHeight: segments.implicitHeight + 6
                    radius: height / 2
                    color: Qt.alpha(panel.colors.text, 0.08)
                    RowLayout {
                        id: segments
                        anchors.fill: parent
                        anchors.margins: 3
                        spacing: 2
                        Segment { host: panel; value: "center"; text: panelModel.tr.t("display.alignCenter") }
                        Segment { host: panel; value: "left"; text: panelModel.tr.t("display.alignLeft") }
                    }
                }
            }
        }
    }

    // The custom colours are chosen in the toolkit's colour dialog, made only while it is open;
    // when its module cannot load, the picker does nothing rather than touch a missing dialog.
    Loader {
        id: colorChooser
        objectName: "colorChooser"
        property string field
        onLoaded: {
            const dialog = colorChooser.item as CustomColorDialog
            if (!dialog)
                return
            dialog.finished.connect((chosen, picked) => {
                if (chosen)
                    panelModel.setCustomColor(colorChooser.field, picked)
                Qt.callLater(() => { colorChooser.source = "" })
            })
            dialog.open()
        }
    }

    component Section: ColumnLayout {
        id: section
        required property var host
        property string title
        property string value
        Layout.fillWidth: true
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: section.title
                color: section.host.colors.muted
                font.family: section.host.family
                font.pixelSize: 12
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                visible: section.value.length > 0
                text: section.value
                color: section.host.colors.muted
                font.family: section.host.mono
                font.pixelSize: 12
            }
        }
    }

    component Hint: Text {
        id: hint
        required property var host
        Layout.fillWidth: true
        color: hint.host.colors.muted
        font.family: hint.host.family
        font.pointSize: 11.5 * 0.75 // 11.5 px
        wrapMode: Text.Wrap
    }

    component Swatch: T.AbstractButton {
        id: swatch
        required property var host
        required property int index
        readonly property var entry: swatch.host.m.swatches[swatch.index] ?? ({})
        readonly property bool selected: swatch.entry.selected ?? false
        focus: swatch.index === 0
        objectName: "swatch-" + swatch.entry.id
        implicitWidth: 32
        implicitHeight: 32
        checkable: false
        checked: swatch.selected
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        Accessible.name: swatch.entry.name
        Accessible.checkable: true
        Accessible.checked: swatch.selected
        ToolTipArea { text: swatch.entry.name; hovered: swatch.hovered }
        onClicked: swatch.host.m.setTheme(swatch.entry.id)
        background: Item {
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: swatch.entry.bg
                border.width: 1
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.35)
            }
            Rectangle {
                width: 10
                height: 10
                radius: 5
                x: parent.width - width - 4
                y: parent.height - height - 4
                color: swatch.entry.sung
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: swatch.host.colors.accent
                visible: swatch.selected || swatch.visualFocus
                opacity: swatch.selected ? 1 : 0.6
            }
        }
    }

    component ColorPicker: ColumnLayout {
        id: picker
        required property var host
        required property int index
        readonly property var entry: picker.host.m.customColors[picker.index] ?? ({})
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 4
        Text {
            Layout.fillWidth: true
            text: picker.entry.label
            color: picker.host.colors.muted
            font.family: picker.host.family
            font.pointSize: 11.5 * 0.75 // 11.5 px
            elide: Text.ElideRight
        }
        T.AbstractButton {
            objectName: "pick-" + picker.entry.field
            Layout.fillWidth: true
            implicitHeight: 30
            focusPolicy: Qt.TabFocus
            Accessible.name: picker.entry.label
            onClicked: {
                picker.host.chooser.field = picker.entry.field
                picker.host.chooser.setSource(Qt.resolvedUrl("CustomColorDialog.qml"),
                                  { "selectedColor": picker.entry.color, "title": picker.entry.label })
            }
            background: Rectangle {
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: picker.host.colors.line
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 4
                    radius: 5
                    color: picker.entry.color
                    border.width: 1
                    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.35)
                }
            }
        }
    }

    component VSlider: C.Slider {
        id: slider
        required property var host
        Layout.fillWidth: true
        stepSize: 1
        snapMode: C.Slider.SnapAlways
        focusPolicy: Qt.TabFocus
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: slider.availableWidth
            height: 4
            radius: 2
            color: Qt.alpha(slider.host.colors.text, 0.15)
            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: slider.host.colors.accent
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: 16
            height: 16
            radius: 8
            color: slider.host.colors.accent
            border.width: slider.visualFocus ? 2 : 0
            border.color: slider.host.colors.text
        }
    }

    component VCheck: T.CheckBox {
        id: check
        required property var host
        Layout.fillWidth: true
        spacing: 8
        focusPolicy: Qt.TabFocus
        implicitWidth: check.text.length > 0 ? implicitContentWidth : implicitIndicatorWidth
        implicitHeight: Math.max(implicitIndicatorHeight, check.text.length > 0 ? implicitContentHeight : 0)
        indicator: Rectangle {
            x: 0
            y: (check.height - height) / 2
            implicitWidth: 15
            implicitHeight: 15
            radius: 4
            color: check.checked ? check.host.colors.accent : "transparent"
            border.width: check.checked ? 0 : 1.5
            border.color: check.visualFocus ? check.host.colors.accent : check.host.colors.muted
            Chevron {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -1
                visible: check.checked
                check: true
                color: check.host.colors.onAccent
            }
        }
        contentItem: Text {
            visible: check.text.length > 0
            leftPadding: 15 + check.spacing
            text: check.text
            color: check.host.colors.text
            font.family: check.host.family
            font.pointSize: 12.5 * 0.75 // 12.5 px
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
        }
    }

    component RowItem: Rectangle {
        id: row
        required property var host
        required property int index
        readonly property var entry: row.host.m.rows[row.index] ?? ({})
        objectName: "row-" + row.entry.id
        Layout.fillWidth: true
        implicitHeight: rowLine.implicitHeight + 8
        radius: 10
        color: Qt.alpha(row.host.colors.text, 0.06)
        RowLayout {
            id: rowLine
            anchors.fill: parent
            anchors.margins: 4
            anchors.leftMargin: 10
            spacing: 8
            VCheck {
                host: row.host
                objectName: "rowCheck-" + row.entry.id
                Layout.fillWidth: false
                checked: row.entry.visible
                Accessible.name: row.entry.name
                onToggled: row.host.m.setRowVisible(row.entry.id, checked)
            }
            Text {
                Layout.fillWidth: true
                text: row.entry.name
                color: row.host.colors.text
                font.family: row.host.family
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            MoveButton {
                host: row.host
                objectName: "moveUp-" + row.entry.id
                up: true
                enabled: !row.entry.first
                tooltip: row.host.m.tr.t("display.moveUp")
                onClicked: row.host.m.moveRow(row.entry.id, -1)
            }
            MoveButton {
                host: row.host
                objectName: "moveDown-" + row.entry.id
                up: false
                enabled: !row.entry.last
                tooltip: row.host.m.tr.t("display.moveDown")
                onClicked: row.host.m.moveRow(row.entry.id, 1)
            }
        }
    }

    component MoveButton: T.AbstractButton {
        id: move
        required property var host
        property bool up: true
        property string tooltip
        implicitWidth: 26
        implicitHeight: 26
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        opacity: move.enabled ? 1 : 0.4
        Accessible.name: move.tooltip
        ToolTipArea { text: move.tooltip; hovered: move.hovered }
        background: Rectangle {
            radius: 8
            color: move.hovered && move.enabled ? Qt.alpha(move.host.colors.text, 0.08) : "transparent"
            border.width: move.visualFocus ? 2 : 0
            border.color: move.host.colors.accent
        }
        contentItem: Item {
            implicitWidth: 26
            implicitHeight: 26
            Chevron {
                anchors.centerIn: parent
                rotation: move.up ? 180 : 0
                color: move.host.colors.text
            }
        }
    }

    component LangChoice: GridLayout {
        id: choice
        required property var host
        property string label
        property var choices: []
        property int current: -1
        signal chosen(code: string)
        Layout.fillWidth: true
        Layout.topMargin: 0
        columns: choice.host.m.labelsAbove ? 1 : 2
        rowSpacing: 5
        columnSpacing: 10
        Text {
            Layout.fillWidth: choice.host.m.labelsAbove
            Layout.preferredWidth: choice.host.m.labelsAbove ? -1 : choice.host.m.labelWidth
            text: choice.label
            color: choice.host.colors.muted
            font.family: choice.host.family
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        C.ComboBox {
            id: select
            Layout.fillWidth: !choice.host.m.labelsAbove
            // Above its label the selector keeps its natural width: that of its widest choice.
            Layout.preferredWidth: choice.host.m.labelsAbove ? select.implicitContentWidth + 40 : -1
            Layout.maximumWidth: 288
            implicitHeight: 30
            leftPadding: 10
            rightPadding: 30
            model: choice.choices
            textRole: "name"
            valueRole: "code"
            currentIndex: choice.current
            implicitContentWidthPolicy: C.ComboBox.WidestText
            focusPolicy: Qt.TabFocus
            font.family: choice.host.family
            font.pointSize: 12.5 * 0.75 // 12.5 px
            font.weight: Font.Medium
            Accessible.name: choice.label
            onActivated: index => choice.chosen(select.valueAt(index))
            background: Rectangle {
                radius: 8
                color: Qt.alpha(choice.host.colors.text, 0.06)
                border.width: select.visualFocus ? 2 : 1
                border.color: select.visualFocus ? choice.host.colors.accent : choice.host.colors.line
            }
            // A read-only text input, so the choice's natural width is that of its widest entry.
            contentItem: TextInput {
                text: select.displayText
                readOnly: true
                activeFocusOnPress: false
                selectByMouse: false
                enabled: false
                clip: true
                color: choice.host.colors.text
                font: select.font
                verticalAlignment: Text.AlignVCenter
            }
            indicator: Chevron {
                x: select.width - width - 12
                y: (select.height - height) / 2
                color: choice.host.colors.muted
            }
            delegate: T.ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                width: ListView.view ? ListView.view.width : implicitWidth
                implicitHeight: 28
                implicitWidth: implicitContentWidth + 20
                highlighted: select.highlightedIndex === entry.index
                contentItem: Text {
                    leftPadding: 10
                    rightPadding: 10
                    text: entry.modelData.name
                    color: choice.host.colors.text
                    font: select.font
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 6
                    color: entry.highlighted ? Qt.alpha(choice.host.colors.accent, 0.18)
                         : select.currentIndex === entry.index ? Qt.alpha(choice.host.colors.text, 0.06) : "transparent"
                }
            }
            popup: T.Popup {
                y: select.height + 4
                width: Math.max(select.width, 180)
                implicitHeight: Math.min(implicitContentHeight + 8, 300)
                padding: 4
                contentItem: ListView {
                    clip: true
                    implicitHeight: contentHeight
                    model: select.popup.visible ? select.delegateModel : null
                    currentIndex: select.highlightedIndex
                    boundsBehavior: Flickable.StopAtBounds
                    C.ScrollIndicator.vertical: C.ScrollIndicator {}
                }
                background: Rectangle {
                    color: choice.host.colors.panel
                    radius: 8
                    border.width: 1
                    border.color: choice.host.colors.line
                }
            }
        }
    }

    component Segment: T.AbstractButton {
        id: segment
        required property var host
        property string value
        readonly property bool pressedOn: segment.host.m.align === segment.value
        objectName: "align-" + segment.value
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        checkable: false
        checked: segment.pressedOn
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        topPadding: 7
        bottomPadding: 7
        leftPadding: 10
        rightPadding: 10
        Accessible.name: segment.text
        Accessible.checkable: true
        Accessible.checked: segment.pressedOn
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        onClicked: segment.host.m.setAlign(segment.value)
        background: Item {
            // A small shadow under the pressed half.
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 1
                anchors.bottomMargin: -1
                radius: height / 2
                visible: segment.pressedOn
                color: Qt.rgba(0, 0, 0, 0.18)
            }
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                visible: segment.pressedOn || segment.visualFocus
                color: segment.pressedOn ? segment.host.colors.panel : "transparent"
                border.width: segment.visualFocus ? 2 : 0
                border.color: segment.host.colors.accent
            }
        }
        contentItem: Text {
            text: segment.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: segment.pressedOn ? segment.host.colors.text : segment.host.colors.muted
            font.family: segment.host.family
            font.pointSize: 12.5 * 0.75 // 12.5 px
            font.weight: Font.Medium
            elide: Text.ElideRight
        }
    }

    // A small downward caret (or a check mark) from two rounded bars: plain rectangles clip and
    // draw alike on every scene graph backend.
    component Chevron: Item {
        id: chevron
        property color color: "white"
        property bool check: false
        implicitWidth: 10
        implicitHeight: 10
        Rectangle {
            width: chevron.check ? 5 : 6.5
            height: 1.8
            radius: 0.9
            color: chevron.color
            antialiasing: true
            rotation: 45
            x: chevron.check ? 0.3 : 0.2
            y: chevron.check ? 5.6 : 3.6
        }
        Rectangle {
            width: chevron.check ? 8.5 : 6.5
            height: 1.8
            radius: 0.9
            color: chevron.color
            antialiasing: true
            rotation: -45
            x: chevron.check ? 2.6 : 3.9
            y: chevron.check ? 4.2 : 3.6
        }
    }
}
