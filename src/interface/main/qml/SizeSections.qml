// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts

// The background opacity and the text size, each a slider under its heading and value.
ColumnLayout {
    id: sizes
    required property var host
    Layout.fillWidth: true
    spacing: 18

    PanelSection {
        host: sizes.host
        title: sizes.host.m.tr.t("display.alpha")
        value: sizes.host.m.alpha + "%"
        PanelSlider {
            host: sizes.host
            objectName: "alphaSlider"
            from: 0
            to: 100
            value: sizes.host.m.alpha
            // An opaque frame (off macOS) shows no opacity: the slider says so instead of doing nothing.
            enabled: !sizes.host.view.opaque
            Accessible.name: sizes.host.m.tr.t("display.alpha")
            Accessible.description: sizes.host.view.opaque ? sizes.host.m.tr.t("display.alphaOpaque") : ""
            onMoved: sizes.host.m.setAlpha(Math.round(value))
        }
        PanelHint {
            host: sizes.host
            objectName: "alphaOpaqueHint"
            visible: sizes.host.view.opaque
            text: sizes.host.m.tr.t("display.alphaOpaque")
        }
    }

    PanelSection {
        host: sizes.host
        title: sizes.host.m.tr.t("display.fontSize")
        value: sizes.host.m.fontSize + "px"
        PanelSlider {
            host: sizes.host
            objectName: "fontSizeSlider"
            from: sizes.host.m.minFontSize
            to: sizes.host.m.maxFontSize
            value: sizes.host.m.fontSize
            Accessible.name: sizes.host.m.tr.t("display.fontSize")
            onMoved: sizes.host.m.setFontSize(Math.round(value))
        }
    }
}
