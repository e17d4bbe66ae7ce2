// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/i18n/catalog.h"

#include "core/json.h"
#include "interface/i18n/languages.h"

#include <QFile>
#include <QRegularExpression>

#include <map>

namespace vell::i18n {

using namespace Qt::StringLiterals;

static Catalog load(const QString &code)
{
    Catalog result;
    result.language = code;
    QFile file(u":/vell/i18n/catalogs/"_s + code + u".json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const Json json = parseJson(file.readAll());
    if (!json.is_object())
        return result;
    for (const auto &[key, value] : json.items()) {
        if (!value.is_string())
            continue;
        const QString k = fromStd(key);
        result.keys << k;
        result.texts.insert(k, fromStd(value.get<std::string>()));
    }
    return result;
}

// Loaded once per process, on first use; read-only afterwards, so any thread may read them.
static const std::map<QString, Catalog> &catalogs()
{
    static const std::map<QString, Catalog> all = [] {
        std::map<QString, Catalog> loaded;
        for (const QString &code : uiLanguageCodes())
            loaded.emplace(code, load(code));
        return loaded;
    }();
    return all;
}

const Catalog *catalog(const QString &code)
{
    const auto it = catalogs().find(code);
    return it == catalogs().end() ? nullptr : &it->second;
}

QStringList catalogKeys()
{
    const Catalog *base = catalog(u"zh-TW"_s);
    return base ? base->keys : QStringList();
}

QString lookup(const QString &lang, const QString &key)
{
    return lookup(lang, key, &catalog);
}

QString lookup(const QString &lang, const QString &key, const CatalogSource &source)
{
    for (const QString &code : lookupChain(lang)) {
        const Catalog *c = source(code);
        if (!c)
            continue;
        const auto it = c->texts.constFind(key);
        if (it != c->texts.constEnd())
            return *it;
    }
    return key;
}

static const QRegularExpression &placeholderPattern()
{
    static const QRegularExpression pattern(u"\\{([A-Za-z0-9_]+)\\}"_s);
    return pattern;
}

QString fillPlaceholders(const QString &text, const QVariantMap &values)
{
    if (values.isEmpty())
        return text;
    QString out;
    qsizetype last = 0;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const auto value = values.constFind(m.captured(1));
        if (value == values.constEnd())
            continue;
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += value->toString();
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QStringList placeholders(const QString &text)
{
    QStringList names;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

QString translate(const QString &lang, const QString &key, const QVariantMap &values)
{
    return fillPlaceholders(lookup(lang, key), values);
}

QList<RichPiece> rich(const QString &lang, const QString &key, const QVariantMap &elements)
{
    const QString text = lookup(lang, key);
    QList<RichPiece> pieces;
    qsizetype last = 0;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > last)
            pieces.append({ text.mid(last, m.capturedStart() - last), {}, {} });
        const QString name = m.captured(1);
        pieces.append({ m.captured(0), name, elements.value(name) });
        last = m.capturedEnd();
    }
    if (last < text.size())
        pieces.append({ text.mid(last), {}, {} });
    return pieces;
}

} // namespace vell::i18n
