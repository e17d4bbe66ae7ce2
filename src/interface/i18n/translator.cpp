// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/i18n/translator.h"

#include "interface/i18n/catalog.h"
#include "interface/i18n/format.h"
#include "interface/i18n/languages.h"

namespace vell {

using namespace Qt::StringLiterals;

Translator::Translator(const QString &lang, QObject *parent)
    : QObject(parent)
    , m_lang(lang)
{ }

QString Translator::localeTag() const
{
    return i18n::localeTag(m_lang);
}

QStringList Translator::fontFamilies() const
{
    return i18n::interfaceFontFamilies(localeTag());
}

bool Translator::wrapsBetweenWords() const
{
    return i18n::wrapsBetweenWords(localeTag());
}

QString Translator::t(const QString &key, const QVariantMap &values) const
{
    return i18n::translate(m_lang, key, values);
}

QVariantList Translator::rich(const QString &key, const QVariantMap &elements) const
{
    QVariantList out;
    for (const i18n::RichPiece &piece : i18n::rich(m_lang, key, elements)) {
        out << QVariantMap {
            { u"text"_s, piece.text },
            { u"name"_s, piece.name },
            { u"isElement"_s, piece.isElement() },
            { u"element"_s, piece.element },
        };
    }
    return out;
}

QString Translator::formatList(const QStringList &items) const
{
    return i18n::formatList(items, m_lang);
}

QString Translator::formatNumber(double value) const
{
    return i18n::formatNumber(value, m_lang);
}

QString Translator::languageName(const QString &code) const
{
    return i18n::languageName(code, m_lang);
}

} // namespace vell
