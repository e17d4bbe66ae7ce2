// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.Main

// Four rounded bars standing in for lyrics while they load, with a sweep across them.
Item {
    id: skeleton
    required property MainView view
    readonly property StageModel model: skeleton.view.stage
    readonly property bool narrow: width <= 720
    readonly property var palette: skeleton.model.palette
    readonly property real barHeight: 0.9 * skeleton.model.fontSize
    Accessible.role: Accessible.Indicator
    Accessible.name: skeleton.model.tr.t("stage.loading")

    Column {
        id: bars
        anchors.verticalCenter: parent.verticalCenter
        x: skeleton.narrow ? 20 : 48
        width: skeleton.width - 2 * x
        spacing: 22
        Repeater {
            model: [0.62, 0.48, 0.70, 0.40]
            delegate: Rectangle {
                required property real modelData
                required property int index
                width: bars.width * modelData
                height: skeleton.barHeight
                radius: 10
                x: skeleton.model.align === "left" ? 0 : (bars.width - width) / 2
                color: Qt.alpha(skeleton.palette.text, 0.07)
                opacity: index === 1 ? 1 : 0.6
                clip: true
                Sweep {
                    anchors.fill: parent
                    color: Qt.alpha(skeleton.palette.accent, 0.16)
                    period: 1200
                    running: !skeleton.view.reducedMotion
                    visible: running
                }
            }
        }
    }
}
