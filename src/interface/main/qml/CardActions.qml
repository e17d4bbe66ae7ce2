// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Templates as T
import Vell.Root
import Vell.Main

// The foot of a pinned word tip: which deck, a new deck's title, and one save button per card.
Column {
    id: actions
    objectName: "cardActions"
    required property MainView view
    readonly property var palette: actions.view.palette
    readonly property bool editing: title.activeFocus
    spacing: 8
    topPadding: 4

    CardActionsModel {
        id: model
        view: actions.view
    }

    Text {
        width: parent.width
        visible: !model.shown || !model.hasChoices
        text: actions.view.tr.t("tip.closeHint")
        color: actions.palette.muted
        font.family: actions.view.uiFamily
        font.pointSize: 11.5 * 0.75 // 11.5 px
        font.weight: Font.Medium
        wrapMode: Text.Wrap
    }

    Rectangle {
        width: parent.width
        height: 1
        visible: model.shown && model.hasChoices
        color: actions.palette.line
    }

    Row {
        id: deckRow
        width: parent.width
        spacing: 8
        visible: model.shown && model.hasChoices
        Text {
            id: saveTo
            anchors.verticalCenter: parent.verticalCenter
            text: actions.view.tr.t("tip.saveTo")
            color: actions.palette.muted
            font.family: actions.view.uiFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        C.ComboBox {
            id: select
            objectName: "deckSelect"
            width: deckRow.width - saveTo.implicitWidth - deckRow.spacing
            implicitHeight: 28
            leftPadding: 10
            rightPadding: 26
            model: model.deckOptions
            textRole: "label"
            valueRole: "value"
            currentIndex: model.deckIndex
            focusPolicy: Qt.TabFocus
            font.family: actions.view.uiFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            Accessible.name: saveTo.text
            onActivated: index => model.choose(index)
            background: Rectangle {
                radius: 8
                color: Qt.alpha(actions.palette.text, 0.06)
                border.width: select.visualFocus ? 2 : 1
                border.color: select.visualFocus ? actions.palette.accent : actions.palette.line
            }
            contentItem: Text {
                text: select.displayText
                color: actions.palette.text
                font: select.font
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            // A small chevron of two bars.
            indicator: Item {
                x: select.width - 18
                y: (select.height - 8) / 2
                width: 9
                height: 8
                Rectangle { x: 0; y: 2.5; width: 6; height: 1.6; radius: 0.8; rotation: 45; color: actions.palette.muted; antialiasing: true }
                Rectangle { x: 3.4; y: 2.5; width: 6; height: 1.6; radius: 0.8; rotation: -45; color: actions.palette.muted; antialiasing: true }
            }
            delegate: T.ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                width: ListView.view ? ListView.view.width : implicitWidth
                implicitHeight: 28
                highlighted: select.highlightedIndex === entry.index
                contentItem: Text {
                    leftPadding: 10
                    rightPadding: 10
                    text: entry.modelData.label
                    color: actions.palette.text
                    font: select.font
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 6
                    color: entry.highlighted ? Qt.alpha(actions.palette.accent, 0.18)
                         : select.currentIndex === entry.index ? Qt.alpha(actions.palette.text, 0.06) : "transparent"
                }
            }
            popup: T.Popup {
                y: select.height + 4
                width: select.width
                implicitHeight: Math.min(implicitContentHeight + 8, 240)
                padding: 4
                contentItem: ListView {
                    clip: true
                    implicitHeight: contentHeight
                    model: select.popup.visible ? select.delegateModel : null
                    currentIndex: select.highlightedIndex
                    boundsBehavior: Flickable.StopAtBounds
                }
                background: Rectangle {
                    color: actions.palette.panel
                    radius: 8
                    border.width: 1
                    border.color: actions.palette.line
                }
            }
        }
    }

    C.TextField {
        id: title
        objectName: "newDeckTitle"
        width: parent.width
        visible: model.shown && model.hasChoices && model.newDeck
        implicitHeight: 30
        maximumLength: 60
        text: model.newTitle
        placeholderText: actions.view.tr.t("tip.newDeckPlaceholder")
        placeholderTextColor: actions.palette.muted
        color: actions.palette.text
        font.family: actions.view.uiFamily
        font.pointSize: 12.5 * 0.75 // 12.5 px
        leftPadding: 10
        rightPadding: 10
        Accessible.name: actions.view.tr.t("tip.newDeckPlaceholder")
        onTextEdited: model.setNewTitle(title.text)
        onVisibleChanged: if (title.visible) title.forceActiveFocus()
        Component.onCompleted: if (title.visible) title.forceActiveFocus()
        background: Rectangle {
            radius: 8
            color: Qt.alpha(actions.palette.text, 0.06)
            border.width: title.activeFocus ? 2 : 1
            border.color: title.activeFocus ? actions.palette.accent : actions.palette.line
        }
    }

    Text {
        width: parent.width
        visible: model.shown && model.hasChoices && model.publishWarn
        text: actions.view.tr.t("tip.publishWarn")
        color: actions.palette.muted
        font.family: actions.view.uiFamily
        font.pointSize: 11.5 * 0.75 // 11.5 px
        lineHeight: 1.4
        wrapMode: Text.Wrap
    }

    Repeater {
        model: model.shown ? model.choices : []
        delegate: T.AbstractButton {
            id: card
            required property var modelData
            required property int index
            objectName: "saveCard-" + card.index
            width: actions.width
            implicitHeight: 32
            enabled: card.modelData.enabled
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            text: card.modelData.label + " " + card.modelData.front
            Accessible.name: card.text
            onClicked: model.save(card.index)
            TextMetrics {
                id: kindMetrics
                text: card.modelData.label
                font.family: actions.view.uiFamily
                font.pixelSize: 12
                font.weight: Font.Medium
            }
            background: Rectangle {
                radius: 8
                color: card.modelData.saved ? Qt.alpha(actions.palette.accent, 0.16)
                     : card.hovered && card.enabled ? Qt.alpha(actions.palette.text, 0.08) : "transparent"
                border.width: card.modelData.saved ? 0 : 1
                border.color: card.visualFocus ? actions.palette.accent : actions.palette.line
                opacity: card.enabled || card.modelData.saved ? 1 : 0.5
            }
            contentItem: Row {
                leftPadding: 10
                rightPadding: 10
                spacing: 6
                opacity: card.enabled || card.modelData.saved ? 1 : 0.5
                Glyph {
                    anchors.verticalCenter: parent.verticalCenter
                    name: card.modelData.saved ? "check" : "plus"
                    size: 14
                    color: card.modelData.saved ? actions.palette.accent : actions.palette.text
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.modelData.label
                    color: actions.palette.muted
                    font.family: actions.view.uiFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, card.width - 20 - 14 - kindMetrics.advanceWidth - 12)
                    text: card.modelData.front
                    color: actions.palette.text
                    font.family: actions.view.stage.lyricFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
            }
        }
    }
}
