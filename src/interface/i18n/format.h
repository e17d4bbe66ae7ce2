// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vell::i18n {

// The number with the grouping and decimal marks of the language's locale, at most three
// decimals, halves rounded away from zero.
QString formatNumber(double value, const QString &lang);

// A conjunction list in the language ("Music and Spotify"), then CJK spacing.
QString formatList(const QStringList &items, const QString &lang);

// One space between an ASCII letter or digit and a CJK unified ideograph (U+4E00..U+9FFF),
// in either order. The list patterns of zh put none around 和.
QString addCjkSpacing(const QString &text);

// The name of a song language (the codes the language guess yields: "ja", "zh-Hant", "pt", …)
// in the interface language, first letter capitalised as that locale does it in a menu.
// zh-Hant and zh-Hans come from the catalog; a code without a name comes back as it is.
QString languageName(const QString &code, const QString &uiLang);

// The locale data's own name of the language `code` in the locale `localeTag` ("ja" in "en" gives
// "Japanese"), as the data writes it; empty when the data has none.
QString languageNameIn(const QString &code, const QString &localeTag);

} // namespace vell::i18n
