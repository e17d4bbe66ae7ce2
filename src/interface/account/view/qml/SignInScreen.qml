// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vell.Root
import Vell.Account

// While nobody is signed in the whole window is this screen: five ways to sign in.
Rectangle {
    id: screen
    required property Interface root
    property alias appearance: vm.appearance
    readonly property var c: vm.colors

    color: screen.c.ground
    focus: true

    SignInView {
        id: vm
        root: screen.root
    }

    DragHandler {
        target: null
        onActiveChanged: if (active) screen.Window.window.startSystemMove()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, card.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: card
            width: Math.min(360, screen.width - 48)
            x: (screen.width - width) / 2
            y: Math.max(24, (parent.height - implicitHeight) / 2)
            spacing: 16

            // Wordmark at 30 px and the tagline.
            Wordmark {
                Layout.alignment: Qt.AlignHCenter
                size: 30
                textColor: screen.c.text
                accentColor: "#FF7C95"
            }
            Muted { text: vm.tr.t("login.tagline"); horizontalAlignment: Text.AlignHCenter }

            // Mode "home"
            ColumnLayout {
                visible: vm.mode === "home"
                Layout.fillWidth: true
                spacing: 10
                // No other way starts while a sign-in runs.
                Pill { objectName: "qrButton"; text: vm.tr.t("login.qr"); filled: true; enabled: !vm.busy; onClicked: vm.setMode("qr") }
                Pill {
                    objectName: "appleButton"
                    text: vm.tr.t("login.apple")
                    visible: vm.appleOffered
                    enabled: !vm.busy
                    onClicked: vm.setMode("apple")
                }
                Pill { objectName: "googleButton"; text: vm.tr.t("login.google"); enabled: !vm.busy; onClicked: vm.setMode("google") }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 10
                    Rectangle { Layout.fillWidth: true; height: 1; color: screen.c.line }
                    Muted { Layout.fillWidth: false; text: vm.tr.t("login.orEmail") }
                    Rectangle { Layout.fillWidth: true; height: 1; color: screen.c.line }
                }
                Field {
                    id: email
                    focus: vm.mode === "home"
                    placeholderText: vm.tr.t("login.email")
                    Accessible.name: vm.tr.t("login.email")
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    onAccepted: password.forceActiveFocus()
                }
                Field {
                    id: password
                    placeholderText: vm.tr.t("login.password")
                    Accessible.name: vm.tr.t("login.password")
                    echoMode: TextInput.Password
                    onAccepted: vm.submitPassword(email.text, password.text)
                }
                ErrorLine { text: vm.error }
                Pill {
                    filled: true
                    text: vm.busy ? vm.tr.t("login.submitting") : vm.tr.t("login.submit")
                    enabled: vm.passwordReady(email.text, password.text)
                    onClicked: vm.submitPassword(email.text, password.text)
                }
                LinkText { text: vm.tr.t("login.useToken"); enabled: !vm.busy; onClicked: vm.setMode("token") }
                Muted { text: vm.tr.t("login.noAccount"); horizontalAlignment: Text.AlignHCenter }
            }

            // Mode "token"
            ColumnLayout {
                visible: vm.mode === "token"
                Layout.fillWidth: true
                spacing: 10
                Muted { text: vm.tr.t("login.tokenHint") }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 96
                    radius: 12
                    color: screen.c.field
                    border.width: 1
                    border.color: token.activeFocus ? screen.c.muted : screen.c.line
                    TextArea {
                        id: token
                        objectName: "tokenField"
                        anchors.fill: parent
                        anchors.margins: 4
                        focus: vm.mode === "token"
                        wrapMode: TextEdit.WrapAnywhere
                        color: screen.c.text
                        placeholderText: vm.tr.t("login.tokenLabel")
                        placeholderTextColor: screen.c.muted
                        Accessible.name: vm.tr.t("login.tokenLabel")
                        font.family: "Geist Mono Variable"
                        font.pixelSize: 13
                        background: null
                        onVisibleChanged: if (visible) token.forceActiveFocus()
                        // A token has no line breaks: Return submits it.
                        Keys.onReturnPressed: vm.submitToken(token.text)
                        Keys.onEnterPressed: vm.submitToken(token.text)
                    }
                }
                ErrorLine { text: vm.error }
                Pill {
                    filled: true
                    text: vm.busy ? vm.tr.t("login.submitting") : vm.tr.t("login.submit")
                    enabled: vm.tokenReady(token.text)
                    onClicked: vm.submitToken(token.text)
                }
            }

            // Mode "qr"
            ColumnLayout {
                visible: vm.mode === "qr"
                Layout.fillWidth: true
                spacing: 12
                Rectangle {
                    id: qrBox
                    Layout.alignment: Qt.AlignHCenter
                    visible: vm.pairingKind === "waiting" || vm.pairingKind === "starting"
                    width: 200
                    height: 200
                    radius: 12
                    color: "#FFFFFF"
                    border.width: 1
                    border.color: screen.c.line
                    Accessible.role: Accessible.Graphic
                    Accessible.name: vm.tr.t("login.qrAria")
                    SequentialAnimation on opacity {
                        running: vm.pairingKind === "starting"
                        loops: Animation.Infinite
                        alwaysRunToEnd: true
                        NumberAnimation { to: 0.45; duration: 700 }
                        NumberAnimation { to: 1; duration: 700 }
                    }
                    QrCode {
                        anchors.fill: parent
                        anchors.margins: 4
                        visible: vm.pairingKind === "waiting"
                        text: vm.pairingUrl
                    }
                }
                ColumnLayout {
                    visible: vm.pairingKind === "waiting"
                    Layout.fillWidth: true
                    spacing: 6
                    Body { text: "1. " + vm.tr.t("login.qrStep1") }
                    Body { text: "2. " + vm.tr.t("login.qrStep2") }
                    Muted {
                        // Styled text knows no font face: the code's monospaced face needs rich text.
                        objectName: "pairingCodeLine"
                        textFormat: Text.RichText
                        text: vm.tr.t("login.qrManual", { "code": "\u0001" }).replace(/&/g, "&amp;").replace(/</g, "&lt;")
                              .replace("\u0001", "<b><font face=\"Geist Mono Variable\" color=\"" + screen.c.text + "\">"
                                       + vm.pairingCode + "</font></b>")
                    }
                    Muted { text: vm.tr.t("login.qrExpiresIn", { "time": vm.pairingCountdown }) }
                }
                ErrorLine {
                    text: vm.pairingMessage
                    horizontalAlignment: Text.AlignHCenter
                }
                Pill {
                    visible: vm.pairingMessage.length > 0
                    text: vm.tr.t("login.qrNew")
                    onClicked: vm.newPairing()
                }
            }

            // Browser modes
            ColumnLayout {
                visible: vm.mode === "google" || vm.mode === "apple"
                Layout.fillWidth: true
                spacing: 12
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    visible: !vm.browserFailed && vm.browserUrl.length === 0
                    running: visible
                    implicitWidth: 36
                    implicitHeight: 36
                    palette.dark: screen.c.text
                }
                Body {
                    visible: !vm.browserFailed && vm.browserUrl.length === 0
                    horizontalAlignment: Text.AlignHCenter
                    text: vm.tr.t("login.browserWaiting", { "provider": vm.browserProvider })
                }
                ErrorLine { text: vm.browserMessage; horizontalAlignment: Text.AlignHCenter }
                // No browser opened: the page's address, to open by hand (the wait goes on).
                Rectangle {
                    visible: vm.browserUrl.length > 0 && !vm.browserFailed
                    Layout.fillWidth: true
                    implicitHeight: Math.min(urlText.implicitHeight, 96) + 16
                    radius: 10
                    color: screen.c.field
                    border.width: 1
                    border.color: screen.c.line
                    clip: true
                    TextEdit {
                        id: urlText
                        objectName: "browserUrl"
                        anchors.fill: parent
                        anchors.margins: 8
                        text: vm.browserUrl
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        color: screen.c.text
                        selectionColor: screen.c.muted
                        font.family: "Geist Mono Variable"
                        font.pixelSize: 11
                        Accessible.role: Accessible.EditableText
                        Accessible.name: vm.tr.t("login.browserUrl")
                    }
                }
                Pill {
                    objectName: "copyUrl"
                    visible: vm.browserUrl.length > 0 && !vm.browserFailed
                    text: vm.tr.t("login.copyUrl")
                    onClicked: vm.copyBrowserUrl()
                }
                Pill {
                    visible: vm.browserFailed || vm.browserUrl.length > 0
                    text: vm.tr.t("common.retry")
                    onClicked: vm.retryBrowser()
                }
            }

            // Back to the other ways
            LinkText {
                visible: vm.mode !== "home"
                text: "\u2190 " + vm.tr.t("login.otherMethods")
                onClicked: vm.setMode("home")
            }

            // Interface language
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8
                Muted { Layout.fillWidth: false; text: vm.tr.t("display.uiLang") }
                ComboBox {
                    id: languages
                    objectName: "uiLanguage"
                    Layout.fillWidth: true
                    implicitHeight: 40
                    leftPadding: 12
                    rightPadding: 34
                    model: vm.languages
                    textRole: "name"
                    valueRole: "code"
                    currentIndex: languages.indexOfValue(vm.uiLang)
                    displayText: vm.uiLangName
                    Accessible.name: vm.tr.t("display.uiLang")
                    onActivated: vm.setLanguage(languages.currentValue)
                    font.family: vm.uiFamily
                    font.pixelSize: 13
                    // Drawn like the fields above it, its list like a small panel of the same colours.
                    background: Rectangle {
                        radius: 10
                        color: screen.c.field
                        border.width: languages.visualFocus ? 2 : 1
                        border.color: languages.visualFocus ? screen.c.text : screen.c.line
                    }
                    contentItem: Text {
                        text: languages.displayText
                        color: screen.c.text
                        font: languages.font
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    // A chevron of two strokes, as the display panel draws it.
                    indicator: Item {
                        x: languages.width - width - 14
                        y: (languages.height - height) / 2
                        implicitWidth: 10
                        implicitHeight: 10
                        Rectangle {
                            x: 0.2; y: 3.6; width: 6.5; height: 1.8; radius: 0.9
                            rotation: 45
                            antialiasing: true
                            color: screen.c.muted
                        }
                        Rectangle {
                            x: 3.9; y: 3.6; width: 6.5; height: 1.8; radius: 0.9
                            rotation: -45
                            antialiasing: true
                            color: screen.c.muted
                        }
                    }
                    delegate: ItemDelegate {
                        id: entry
                        required property var modelData
                        required property int index
                        width: ListView.view ? ListView.view.width : implicitWidth
                        implicitHeight: 32
                        highlighted: languages.highlightedIndex === entry.index
                        contentItem: Text {
                            leftPadding: 8
                            text: entry.modelData.name
                            color: screen.c.text
                            font: languages.font
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        background: Rectangle {
                            radius: 7
                            color: entry.highlighted ? screen.c.line
                                 : languages.currentIndex === entry.index ? Qt.alpha(screen.c.text, 0.06) : "transparent"
                        }
                    }
                    popup: Popup {
                        y: languages.height + 4
                        width: languages.width
                        // Kept inside the window: near its foot the list opens above the selector.
                        margins: 8
                        implicitHeight: Math.min(implicitContentHeight + 8, 320)
                        padding: 4
                        contentItem: ListView {
                            clip: true
                            // Every entry is 32 px: the list knows its height before it has made them.
                            implicitHeight: languages.count * 32
                            model: languages.delegateModel
                            currentIndex: languages.highlightedIndex
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollIndicator.vertical: ScrollIndicator {}
                        }
                        background: Rectangle {
                            radius: 10
                            color: screen.c.ground
                            border.width: 1
                            border.color: screen.c.line
                        }
                    }
                }
            }
        }
    }

    component Muted: Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: screen.c.muted
        font.family: vm.uiFamily
        font.pixelSize: 13
        lineHeight: 1.3
    }
    component Body: Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: screen.c.text
        font.family: vm.uiFamily
        font.pixelSize: 14
    }
    component ErrorLine: Text {
        Layout.fillWidth: true
        visible: text.length > 0
        wrapMode: Text.Wrap
        color: screen.c.error
        font.family: vm.uiFamily
        font.pixelSize: 13
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    component Pill: AbstractButton {
        id: pill
        property bool filled: false
        Layout.fillWidth: true
        implicitHeight: 46
        hoverEnabled: true
        opacity: enabled ? 1 : 0.4
        Accessible.name: pill.text
        background: Rectangle {
            radius: height / 2
            color: pill.filled ? screen.c.filled : (pill.hovered ? Qt.alpha(screen.c.text, 0.06) : "transparent")
            border.width: pill.filled ? 0 : 1
            border.color: screen.c.line
        }
        contentItem: Text {
            text: pill.text
            color: pill.filled ? screen.c.onFilled : screen.c.text
            font.family: vm.uiFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        scale: pill.pressed ? 0.97 : 1
    }
    component Field: TextField {
        Layout.fillWidth: true
        implicitHeight: 46
        leftPadding: 16
        rightPadding: 16
        color: screen.c.text
        placeholderTextColor: screen.c.muted
        font.family: vm.uiFamily
        font.pixelSize: 14
        background: Rectangle {
            radius: 12
            color: screen.c.field
            border.width: 1
            border.color: parent.activeFocus ? screen.c.muted : screen.c.line
        }
    }
    component LinkText: AbstractButton {
        id: link
        Layout.alignment: Qt.AlignHCenter
        hoverEnabled: true
        Accessible.name: link.text
        background: null
        contentItem: Text {
            text: link.text
            color: link.hovered ? screen.c.text : screen.c.muted
            font.family: vm.uiFamily
            font.pixelSize: 13
            font.underline: link.hovered
        }
    }
}
