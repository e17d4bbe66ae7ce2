// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Root
import Vell.Main

// The notice pill: centred, at most the window's width less 32 px, long texts wrap. It fades in
// rising 12 px, leaves the same way, and never catches the pointer.
Item {
    id: notice
    required property NoticeStore store
    required property string fontFamily

    readonly property bool shown: notice.store.visible
    readonly property real maxWidth: Math.max(0, (notice.parent ? notice.parent.width : 0) - 32)
    property string lastText: ""
    property string lastKind: "success"

    x: Math.round(((notice.parent ? notice.parent.width : 0) - notice.width) / 2)
    width: pill.width
    height: pill.height
    enabled: false
    visible: notice.opacity > 0
    opacity: notice.shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    // Announced politely: a status, not an alert.
    Accessible.role: Accessible.StatusBar
    Accessible.name: notice.lastText

    Connections {
        target: notice.store
        function onChanged(): void {
            if (notice.store.visible) {
                notice.lastText = notice.store.msg
                notice.lastKind = notice.store.kind
            }
        }
    }

    Item {
        id: body
        width: notice.width
        height: notice.height
        y: notice.shown ? 0 : 12
        Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        // Shadow 12 px down with a 30 px blur, black at 35 %, drawn as rings that fade outwards
        // (no layer effect, so it shows with every scene graph backend).
        Repeater {
            model: 8
            delegate: Rectangle {
                required property int index
                readonly property real spread: (index + 1) * 15 / 8
                x: -spread
                y: 12 - spread
                width: pill.width + 2 * spread
                height: pill.height + 2 * spread
                radius: pill.radius + spread
                color: Qt.rgba(0, 0, 0, 0.35 / 8)
            }
        }

        Rectangle {
            id: pill
            objectName: "noticePill"
            width: Math.min(16 + 16 + 8 + Math.ceil(label.implicitWidth) + 16, notice.maxWidth)
            height: Math.max(16, label.height) + 20
            radius: Math.min(height / 2, 20)
            color: "#1c1c21"

            Glyph {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                name: notice.lastKind === "error" ? "alert-filled" : "check-filled"
                size: 16
                color: notice.lastKind === "error" ? "#FC8181" : "#6FCF97"
            }
            Text {
                id: label
                objectName: "noticeText"
                x: 16 + 16 + 8
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, pill.width - x - 16)
                text: notice.lastText
                color: "#f4f4f5"
                font.family: notice.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                lineHeightMode: Text.FixedHeight
                lineHeight: 13 * 1.3
                wrapMode: Text.Wrap
            }
        }
    }
}
