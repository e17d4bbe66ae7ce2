// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import QtQuick.Templates as T

// The interface language, the song's language (only with a song) and the explanation language.
PanelSection {
    id: languages
    title: languages.host.m.tr.t("display.language")
    LangChoice {
        host: languages.host
        objectName: "uiLangChoice"
        label: languages.host.m.tr.t("display.uiLang")
        choices: languages.host.m.uiLanguages
        current: languages.host.m.uiLangIndex
        onChosen: code => languages.host.m.setUiLang(code)
    }
    LangChoice {
        host: languages.host
        objectName: "songLangChoice"
        visible: languages.host.m.hasSong
        label: languages.host.m.tr.t("display.songLang")
        choices: languages.host.m.songLanguages
        current: languages.host.m.songLangIndex
        onChosen: code => languages.host.m.setSongLang(code)
    }
    LangChoice {
        host: languages.host
        objectName: "glossChoice"
        label: languages.host.m.tr.t("display.gloss")
        choices: languages.host.m.uiLanguages
        current: languages.host.m.glossIndex
        onChosen: code => languages.host.m.setGloss(code)
    }
    PanelHint { host: languages.host; text: languages.host.m.tr.t("display.glossHint") }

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
}
