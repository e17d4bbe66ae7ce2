// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace vell::i18n {

// One language's texts by key ("stage.deniedTitle"), read once from the compiled-in JSON file.
struct Catalog {
    QString language;
    QStringList keys; // in file order
    QHash<QString, QString> texts;

    bool contains(const QString &key) const { return texts.contains(key); }
};

// The catalog of one of the seven languages, or nullptr for any other code.
const Catalog *catalog(const QString &code);
// Every key, in the order of the zh-TW catalog (the language in which every text exists).
QStringList catalogKeys();

// The text of `key` along the language's lookup chain, with every {name} that `values` holds
// replaced by the value as text. Unknown placeholders stay as they are; a key that no catalog
// holds comes back unchanged.
QString translate(const QString &lang, const QString &key, const QVariantMap &values = {});

// The raw text along the chain, or the key itself.
QString lookup(const QString &lang, const QString &key);
// The same walk over other catalogs (nullptr for a code without one).
using CatalogSource = std::function<const Catalog *(const QString &code)>;
QString lookup(const QString &lang, const QString &key, const CatalogSource &source);
// Replaces the {name} placeholders that `values` holds.
QString fillPlaceholders(const QString &text, const QVariantMap &values);
// The placeholder names of a text, in order of appearance (repeats included).
QStringList placeholders(const QString &text);

// One piece of a rich text: plain text, or the element given for a placeholder.
struct RichPiece {
    QString text; // the plain text, or for an element the placeholder as written ("{code}")
    QString name; // the placeholder's name; empty for plain text
    QVariant element; // the element given for `name`; invalid when none was given
    bool isElement() const { return element.isValid(); }
    bool operator==(const RichPiece &) const = default;
};

// The text of `key` cut at its placeholders: plain pieces (never empty) and, for each
// placeholder, the element given for its name or, when none is, the placeholder's own text.
QList<RichPiece> rich(const QString &lang, const QString &key, const QVariantMap &elements = {});

} // namespace vell::i18n
