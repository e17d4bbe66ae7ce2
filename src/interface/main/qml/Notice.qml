// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Root
import Vell.Main

// The notice pill: fades in rising 12 px, leaves the same way, never catches the pointer.
Item {
    id: notice
    required property NoticeStore store
    required property string fontFamily

    readonly property bool shown: notice.store.visible
    property string lastText: ""
    property string lastKind: "success"

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: pill.width
    height: pill.height
    enabled: false
    opacity: notice.shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    Connections {
        target: notice.store
        function onChanged(): void {
            if (notice.store.visible) {
                notice.lastText = notice.store.msg
                notice.lastKind = notice.store.kind
            }
        }
    }

    Rectangle {
        id: pill
        y: notice.shown ? 0 : 12
        Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        width: Math.min(row.implicitWidth + 32, (notice.parent ? notice.parent.width : 400) - 32)
        height: row.implicitHeight + 20
        radius: height / 2
        color: "#1c1c21"

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            width: Math.min(implicitWidth, pill.width - 32)
            Glyph {
                anchors.verticalCenter: parent.verticalCenter
                name: notice.lastKind === "error" ? "alert-filled" : "check-filled"
                size: 16
                color: notice.lastKind === "error" ? "#FC8181" : "#6FCF97"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, pill.width - 32 - 24)
                text: notice.lastText
                color: "#f4f4f5"
                font.family: notice.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                lineHeight: 1.3
                elide: Text.ElideRight
                Accessible.role: Accessible.AlertMessage
                Accessible.name: notice.lastText
            }
        }
    }
}
