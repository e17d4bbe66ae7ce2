// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// The lyric size: a slider under its heading and value.
PanelSection {
    id: textSize
    title: textSize.host.m.tr.t("display.fontSize")
    value: textSize.host.m.fontSize + "px"
    PanelSlider {
        host: textSize.host
        objectName: "fontSizeSlider"
        from: textSize.host.m.minFontSize
        to: textSize.host.m.maxFontSize
        value: textSize.host.m.fontSize
        Accessible.name: textSize.host.m.tr.t("display.fontSize")
        onMoved: textSize.host.m.setFontSize(Math.round(value))
    }
}
