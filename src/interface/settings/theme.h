// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vell {

// The three colours of the custom theme, each "#" and six (or three) hexadecimal digits.
struct CustomColors {
    QString bg = QStringLiteral("#20283A");
    QString text = QStringLiteral("#F2F4F8");
    QString sung = QStringLiteral("#7FE0C2");
    bool operator==(const CustomColors &) const = default;
};

// What a theme resolves to. Colours are kept in their textual form ("#1A1417",
// "rgba(247,238,241,.42)") so the record prints exactly; `color()` turns one into a QColor.
struct Theme {
    QString id;
    bool dark = true;
    QString bg;
    QString panel;
    QString text;
    QString muted;
    QString unsung;
    QString sung;
    QString sungOnBlack;
    QString accent;
    QString line;
    QString onAccent; // derived from `accent`, never stored

    // The tokens in documented order: dark, bg, panel, text, muted, unsung, sung, sungOnBlack,
    // accent, line, onAccent.
    Json toJson() const;
    bool operator==(const Theme &) const = default;
};

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb &) const = default;
};

namespace theme {

// The six built-in themes, in swatch order.
const QList<Theme> &builtIns();
// The six ids followed by "custom".
QStringList ids();
std::optional<Theme> builtIn(const QString &id);

// "#rgb" or "#rrggbb" (the hash sign may be missing); anything else gives nullopt.
std::optional<Rgb> parseHex(const QString &color);
// WCAG 2 relative luminance of an sRGB colour.
double relativeLuminance(Rgb color);
// Dark needs a background luminance below 0.3.
bool isDarkLuminance(double luminance);
// "#151215" above 0.3, "#FFFFFF" otherwise.
QString onAccentForLuminance(double luminance);
QString onAccentFor(const QString &accent);

// The theme derived from three colours. A colour that does not parse counts as black.
Theme custom(const CustomColors &colors);
// A built-in id gives its row, "custom" the derived record; any other id the strawberry row
// (what is drawn where no theme applies).
Theme resolve(const QString &id, const CustomColors &colors);

// A token as QML paints it: "#rgb", "#rrggbb" or "rgba(r,g,b,a)"; invalid otherwise.
QColor toColor(const QString &token);

} // namespace theme

inline Theme resolveTheme(const QString &id, const CustomColors &colors)
{
    return theme::resolve(id, colors);
}

} // namespace vell
