// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// The background opacity: a slider under its heading and value; disabled, with the reason, where
// the frame is opaque.
PanelSection {
    id: alphaSection
    title: alphaSection.host.m.tr.t("display.alpha")
    value: alphaSection.host.m.alpha + "%"
    PanelSlider {
        host: alphaSection.host
        objectName: "alphaSlider"
        from: 0
        to: 100
        value: alphaSection.host.m.alpha
        // An opaque frame (off macOS) shows no opacity: the slider says so instead of doing nothing.
        enabled: !alphaSection.host.view.opaque
        Accessible.name: alphaSection.host.m.tr.t("display.alpha")
        Accessible.description: alphaSection.host.view.opaque ? alphaSection.host.m.tr.t("display.alphaOpaque") : ""
        onMoved: alphaSection.host.m.setAlpha(Math.round(value))
    }
    PanelHint {
        host: alphaSection.host
        objectName: "alphaOpaqueHint"
        visible: alphaSection.host.view.opaque
        text: alphaSection.host.m.tr.t("display.alphaOpaque")
    }
}
