// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vell::i18n {

// One interface language: its code, the name it gives itself (the label in every selector),
// the locale tag that drives formatting and fonts, and where a missing text is looked up next.
struct UiLanguage {
    QString code;
    QString ownName;
    QString localeTag;
    QStringList fallbacks;
};

// The seven languages in the order every selector lists them.
const QList<UiLanguage> &uiLanguages();
QStringList uiLanguageCodes();
bool isUiLanguage(const QString &code);

// Empty for a code outside the seven.
QString ownName(const QString &code);
// The tag of zh-TW for a code outside the seven.
QString localeTag(const QString &code);
// The language itself followed by its fallbacks; an unknown code falls back to en, then zh-TW.
QStringList lookupChain(const QString &code);

// The system's preferred language: the first of `preferred`, or "zh-TW" when there is none.
// "C" and "POSIX" name no language.
QString systemLanguage(const QStringList &preferred);
// Both take "zh-TW" as the system language when `systemTag` is empty.
QString detectUiLanguage(const QString &systemTag);
QString detectGlossLanguage(const QString &systemTag);

// The document language before any setting applies.
QString initialDocumentLanguage();
// Interface font families for a document language tag, in order. The last two entries are the
// generic names "system-ui" and "sans-serif" that the view maps to the platform's fonts.
QStringList interfaceFontFamilies(const QString &documentTag);
// Korean interface text wraps between words rather than between syllables.
bool wrapsBetweenWords(const QString &documentTag);

} // namespace vell::i18n
