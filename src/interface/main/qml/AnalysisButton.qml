// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Vell.LearnStore

// The song's analysis in the top bar: offered (a button that runs it), under way (its sparkle
// spins), or ready (a toggle that shows or hides it). Hidden while there is nothing to analyse.
VButton {
    id: button
    required property AnalysisStore store
    required property var tr
    property bool reducedMotion: false

    objectName: "analysisButton"
    visible: button.store !== null && button.store.buttonShown
    enabled: button.store !== null && (button.store.toggle || button.store.pressable)
    // Under way it cannot be pressed, yet it is the news of the bar: it stays at full strength.
    opacity: button.enabled || (button.store !== null && button.store.analyzing) ? 1 : 0.4
    glyph: button.store !== null && button.store.checked ? "check" : "sparkle"
    glyphSpinning: button.store !== null && button.store.analyzing && !button.reducedMotion
    on: button.store !== null && button.store.checked
    text: button.store !== null ? button.tr.t(button.store.labelKey) : ""
    tooltip: button.store !== null ? button.tr.t(button.store.tooltipKey) : ""
    Accessible.role: button.store !== null && button.store.toggle ? Accessible.CheckBox : Accessible.Button
    Accessible.checkable: button.store !== null && button.store.toggle
    Accessible.checked: button.on
    onClicked: button.store.press()
}
