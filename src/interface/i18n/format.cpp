// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/i18n/format.h"

#include "interface/i18n/catalog.h"
#include "interface/i18n/languages.h"

#include <QLocale>

#include <unicode/locdspnm.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace vell::i18n {

using namespace Qt::StringLiterals;

static QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

static icu::Locale icuLocale(const QString &lang)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(localeTag(lang).toStdString(), status);
    return U_SUCCESS(status) ? locale : icu::Locale::getRoot();
}

QString formatNumber(double value, const QString &lang)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(icuLocale(lang))
                                        .precision(icu::number::Precision::maxFraction(3))
                                        .roundingMode(UNUM_ROUND_HALFUP)
                                        .formatDouble(value, status)
                                        .toString(status);
    if (U_FAILURE(status))
        return QLocale(localeTag(lang)).toString(value, 'f', QLocale::FloatingPointShortest);
    return fromIcu(text);
}

static bool isAsciiAlnum(QChar c)
{
    return c.unicode() < 0x80 && (c.isLetterOrNumber());
}

static bool isCjkIdeograph(QChar c)
{
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
}

QString addCjkSpacing(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0) {
            const QChar a = text.at(i - 1);
            const QChar b = text.at(i);
            if ((isAsciiAlnum(a) && isCjkIdeograph(b)) || (isCjkIdeograph(a) && isAsciiAlnum(b)))
                out += u' ';
        }
        out += text.at(i);
    }
    return out;
}

QString formatList(const QStringList &items, const QString &lang)
{
    return addCjkSpacing(QLocale(localeTag(lang)).createSeparatedList(items));
}

QString languageName(const QString &code, const QString &uiLang)
{
    if (code == u"zh-Hant")
        return translate(uiLang, u"lang.zhHant"_s);
    if (code == u"zh-Hans")
        return translate(uiLang, u"lang.zhHans"_s);
    if (code.isEmpty())
        return code;

    const icu::Locale display = icuLocale(uiLang);
    UDisplayContext contexts[] = { UDISPCTX_CAPITALIZATION_FOR_UI_LIST_OR_MENU, UDISPCTX_NO_SUBSTITUTE };
    const std::unique_ptr<icu::LocaleDisplayNames> names(icu::LocaleDisplayNames::createInstance(display, contexts, 2));
    if (!names)
        return code;

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale target = icu::Locale::forLanguageTag(code.toStdString(), status);
    if (U_FAILURE(status) || target.isBogus())
        return code;
    icu::UnicodeString name;
    names->localeDisplayName(target, name);
    if (name.isBogus() || name.isEmpty())
        return code;

    // Some locales carry no capitalisation data for menus; upper-case the first letter by the
    // locale's own case rules so every name in a selector starts the same way.
    const int32_t firstLength = U16_LENGTH(name.char32At(0));
    icu::UnicodeString first = name.tempSubString(0, firstLength);
    first.toUpper(display);
    name.replace(0, firstLength, first);
    return fromIcu(name);
}

QString languageNameIn(const QString &code, const QString &localeTag)
{
    if (code.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale display = icu::Locale::forLanguageTag(localeTag.toStdString(), status);
    if (U_FAILURE(status) || display.isBogus())
        return {};
    UDisplayContext contexts[] = { UDISPCTX_NO_SUBSTITUTE };
    const std::unique_ptr<icu::LocaleDisplayNames> names(icu::LocaleDisplayNames::createInstance(display, contexts, 1));
    if (!names)
        return {};
    const icu::Locale target = icu::Locale::forLanguageTag(code.toStdString(), status);
    if (U_FAILURE(status) || target.isBogus())
        return {};
    icu::UnicodeString name;
    names->localeDisplayName(target, name);
    if (name.isBogus())
        return {};
    return fromIcu(name);
}

} // namespace vell::i18n
