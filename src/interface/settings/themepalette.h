// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/settings/theme.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqml.h>

namespace vell {

// The resolved theme as colours that QML paints directly (rgba tokens keep their alpha).
// Starts with the strawberry tokens, which is also what is drawn before any theme applies.
class ThemePalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("handed out by SettingsStore.palette")
    Q_PROPERTY(QString id READ id NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor bg READ bg NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor unsung READ unsung NOTIFY changed)
    Q_PROPERTY(QColor sung READ sung NOTIFY changed)
    Q_PROPERTY(QColor sungOnBlack READ sungOnBlack NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor line READ line NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)

public:
    explicit ThemePalette(QObject *parent = nullptr);

    const Theme &record() const { return m_theme; }
    void setRecord(const Theme &theme);

    QString id() const { return m_theme.id; }
    bool dark() const { return m_theme.dark; }
    QColor bg() const { return m_colors.bg; }
    QColor panel() const { return m_colors.panel; }
    QColor text() const { return m_colors.text; }
    QColor muted() const { return m_colors.muted; }
    QColor unsung() const { return m_colors.unsung; }
    QColor sung() const { return m_colors.sung; }
    QColor sungOnBlack() const { return m_colors.sungOnBlack; }
    QColor accent() const { return m_colors.accent; }
    QColor line() const { return m_colors.line; }
    QColor onAccent() const { return m_colors.onAccent; }

    // `color` with its alpha multiplied by `fraction`: the faint fills (text at 8 %, accent at
    // 18 %, …) that the views draw.
    Q_INVOKABLE static QColor faint(const QColor &color, double fraction);

Q_SIGNALS:
    void changed();

private:
    struct Colors {
        QColor bg, panel, text, muted, unsung, sung, sungOnBlack, accent, line, onAccent;
    };
    Theme m_theme;
    Colors m_colors;
};

} // namespace vell
