// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vell.Main

// What plays and from where, and the window-level buttons.
Rectangle {
    id: bar
    required property MainView view
    readonly property var palette: bar.view.palette
    readonly property bool narrow: bar.width <= 720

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
        enabled: bar.view.inShell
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
            text: bar.view.tr.t("tray.quit")
            onTriggered: bar.view.quit()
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
        anchors.leftMargin: bar.view.macShell ? 84 : 16
        anchors.rightMargin: 12
        spacing: 12

        Wordmark {
            objectName: "wordmark"
            palette: bar.palette
            Layout.alignment: Qt.AlignVCenter
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 10
            Chip {
                objectName: "sourceChip"
                palette: bar.palette
                fontFamily: bar.view.uiFamily
                glyph: "music"
                text: bar.view.sourceLabel
            }
            // Shown while there is room for it, cut with an ellipsis when there is less.
            Text {
                objectName: "trackTitle"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.maximumWidth: Math.ceil(implicitWidth) + 2
                visible: bar.view.hasTrack
                textFormat: Text.StyledText
                text: "<b>" + bar.view.titleHtml + "</b>&nbsp;&nbsp;<font color=\"" + bar.palette.muted + "\">"
                      + bar.view.artistHtml + "</font>"
                color: bar.palette.text
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: bar.view.japaneseFamily
                font.pixelSize: 13
                Accessible.name: bar.view.title + " — " + bar.view.artist
            }
            Item { Layout.fillWidth: true }
        }

        Chip {
            palette: bar.palette
            fontFamily: bar.view.uiFamily
            visible: bar.view.offline
            text: bar.view.tr.t("top.offline")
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
            fontFamily: bar.view.uiFamily
            visible: bar.view.showEndDemo
            text: bar.view.tr.t("top.endDemo")
            showLabel: true
            onClicked: bar.view.setDemo(false)
        }

        VButton {
            palette: bar.palette
            fontFamily: bar.view.uiFamily
            visible: bar.view.inShell
            iconOnly: true
            glyph: "pip"
            on: bar.view.overlayVisible
            tooltip: bar.view.tr.t("top.overlayTitle")
            onClicked: bar.view.toggleOverlay()
        }

        VButton {
            objectName: "displayButton"
            palette: bar.palette
            fontFamily: bar.view.uiFamily
            glyph: "sliders"
            text: bar.view.tr.t("top.display")
            showLabel: !bar.narrow
            tooltip: bar.view.tr.t("top.displayTitle")
            on: bar.view.panel === "display"
            onClicked: bar.view.togglePanel("display")
        }

        T_Avatar {
            objectName: "avatar"
            palette: bar.palette
            fontFamily: bar.view.uiFamily
            letter: bar.view.avatarLetter
            tooltip: bar.view.avatarTooltip
            onClicked: bar.view.togglePanel("account")
        }
    }
}
