// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace vell {

// Translation bound to one interface language. A view takes the translator of the current
// `uiLang`; when the language changes it is handed a different translator (the owner's property
// notifies), so bindings such as `tr.t("stage.idleTitle")` are evaluated again at once.
// A translator never changes its language.
class Translator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lang READ lang CONSTANT)
    Q_PROPERTY(QString localeTag READ localeTag CONSTANT)
    Q_PROPERTY(QStringList fontFamilies READ fontFamilies CONSTANT)
    Q_PROPERTY(bool wrapsBetweenWords READ wrapsBetweenWords CONSTANT)

public:
    explicit Translator(const QString &lang, QObject *parent = nullptr);

    QString lang() const { return m_lang; }
    QString localeTag() const;
    QStringList fontFamilies() const;
    bool wrapsBetweenWords() const;

    // translate() in this language.
    Q_INVOKABLE QString t(const QString &key, const QVariantMap &values = {}) const;
    // rich() in this language, as a list of maps {text, name, isElement, element}.
    Q_INVOKABLE QVariantList rich(const QString &key, const QVariantMap &elements = {}) const;
    Q_INVOKABLE QString formatList(const QStringList &items) const;
    Q_INVOKABLE QString formatNumber(double value) const;
    Q_INVOKABLE QString languageName(const QString &code) const;

private:
    QString m_lang;
};

} // namespace vell
