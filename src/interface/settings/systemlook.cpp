// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/settings/systemlook.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <optional>

namespace vell::systemlook {

namespace {

std::optional<QPalette> &kept()
{
    static std::optional<QPalette> palette;
    return palette;
}

} // namespace

void keep()
{
    if (!kept())
        kept() = QGuiApplication::palette();
}

QPalette palette()
{
    return kept().value_or(QGuiApplication::palette());
}

bool dark()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return true;
    case Qt::ColorScheme::Light:
        return false;
    case Qt::ColorScheme::Unknown:
        break;
    }
#endif
    return palette().color(QPalette::Active, QPalette::Window).lightness() < 128;
}

} // namespace vell::systemlook
