// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/settings/themepalette.h"

namespace vell {

ThemePalette::ThemePalette(QObject *parent)
    : QObject(parent)
{
    setRecord(theme::builtIns().first());
}

void ThemePalette::setRecord(const Theme &theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    m_colors = {
        theme::toColor(theme.bg),
        theme::toColor(theme.panel),
        theme::toColor(theme.text),
        theme::toColor(theme.muted),
        theme::toColor(theme.unsung),
        theme::toColor(theme.sung),
        theme::toColor(theme.sungOnBlack),
        theme::toColor(theme.accent),
        theme::toColor(theme.line),
        theme::toColor(theme.onAccent),
    };
    Q_EMIT changed();
}

QColor ThemePalette::faint(const QColor &color, double fraction)
{
    QColor out = color;
    out.setAlphaF(float(color.alphaF() * std::clamp(fraction, 0.0, 1.0)));
    return out;
}

} // namespace vell
