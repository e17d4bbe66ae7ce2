// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// Centred or left-aligned lines: a two-part segmented control.
PanelSection {
    id: alignment
    title: alignment.host.m.tr.t("display.align")
    Rectangle {
        objectName: "alignControl"
        Layout.fillWidth: true
        implicitHeight: segments.implicitHeight + 6
        radius: height / 2
        color: Qt.alpha(alignment.host.colors.text, 0.08)
        RowLayout {
            id: segments
            anchors.fill: parent
            anchors.margins: 3
            spacing: 2
            Segment { host: alignment.host; value: "center"; text: alignment.host.m.tr.t("display.alignCenter") }
            Segment { host: alignment.host; value: "left"; text: alignment.host.m.tr.t("display.alignLeft") }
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
}
