// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vell.Main
import Vell.Root

// What plays and from where, and the window-level buttons.
Rectangle {
    id: bar
    required property MainView view
    readonly property TopBarModel model: barModel
    readonly property var palette: barModel.palette
    readonly property bool narrow: bar.width <= 720

    TopBarModel {
        id: barModel
        view: bar.view
    }

    implicitHeight: 52
    color: "transparent"

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: bar.palette.line
    }

    // A right click on the bar opens the window menu, the way to quit without a tray icon.
    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: bar.model.inShell
        onTapped: windowMenu.popup()
    }
    Menu {
        id: windowMenu
        padding: 4
        background: Rectangle {
            implicitWidth: 200
            radius: 8
            color: "#1c1c21"
            border.color: bar.palette.line
        }
        MenuItem {
            id: quitItem
            text: bar.model.tr.t("tray.quit")
            onTriggered: bar.model.quit()
            contentItem: Text {
                text: quitItem.text
                color: "#f4f4f5"
                font.pixelSize: 13
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 6
                color: quitItem.highlighted ? Qt.alpha(bar.palette.accent, 0.24) : "transparent"
            }
        }
    }

    // The whole bar moves the window.
    DragHandler {
        target: null
        onActiveChanged: if (active) bar.Window.window.startSystemMove()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.model.macShell ? 84 : 16
        anchors.rightMargin: 12
        spacing: 12

        Wordmark {
            objectName: "wordmark"
            textColor: bar.palette.text
            accentColor: bar.palette.accent
            Layout.alignment: Qt.AlignVCenter
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 10
            Chip {
                objectName: "sourceChip"
                palette: bar.palette
                fontFamily: bar.model.uiFamily
                glyph: "music"
                text: bar.model.sourceLabel
            }
            // Shown while there is room for it, cut with an ellipsis when there is less.
            Text {
                objectName: "trackTitle"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.maximumWidth: Math.ceil(implicitWidth) + 2
                visible: bar.model.hasTrack && !bar.narrow
                textFormat: Text.StyledText
                text: "<b>" + bar.model.titleHtml + "</b>&nbsp;&nbsp;<font color=\"" + bar.palette.muted + "\">"
                      + bar.model.artistHtml + "</font>"
                color: bar.palette.text
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: bar.model.japaneseFamily
                font.pixelSize: 13
                Accessible.name: bar.model.title + " — " + bar.model.artist
            }
            Item { Layout.fillWidth: true }
        }

        Chip {
            palette: bar.palette
            fontFamily: bar.model.uiFamily
            visible: bar.model.offline
            text: bar.model.tr.t("top.offline")
        }

        AnalysisButton {
            store: bar.view.root.analysis
            tr: bar.view.tr
            palette: bar.palette
            fontFamily: bar.view.uiFamily
            reducedMotion: bar.view.reducedMotion
            showLabel: !bar.narrow
        }

        VButton {
            palette: bar.palette
            fontFamily: bar.model.uiFamily
            visible: bar.model.showEndDemo
            text: bar.model.tr.t("top.endDemo")
            showLabel: true
            onClicked: bar.model.endDemo()
        }

        VButton {
            objectName: "overlayButton"
            palette: bar.palette
            fontFamily: bar.model.uiFamily
            visible: bar.model.inShell
            iconOnly: true
            glyph: "pip"
            on: bar.model.overlayVisible
            tooltip: bar.model.tr.t("top.overlayTitle")
            onClicked: bar.model.toggleOverlay()
        }

        VButton {
            objectName: "displayButton"
            palette: bar.palette
            fontFamily: bar.model.uiFamily
            glyph: "sliders"
            text: bar.model.tr.t("top.display")
            showLabel: !bar.narrow
            tooltip: bar.model.tr.t("top.displayTitle")
            on: bar.model.panel === "display"
            onClicked: bar.model.togglePanel("display")
        }

        T_Avatar {
            objectName: "avatar"
            palette: bar.palette
            fontFamily: bar.model.uiFamily
            letter: bar.model.avatarLetter
            tooltip: bar.model.avatarTooltip
            onClicked: bar.model.togglePanel("account")
        }
    }
}
