// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/settings/settingsstore.h"

#include "interface/i18n/languages.h"
#include "interface/storage/keyvaluestore.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

SettingsStore::SettingsStore(KeyValueStore *storage, const QStringList &systemLanguages, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_palette(new ThemePalette(this))
{
    const QString system = i18n::systemLanguage(systemLanguages);
    m_detectedUiLang = i18n::detectUiLanguage(system);
    m_detectedGloss = i18n::detectGlossLanguage(system);

    m_state = Settings::defaults(m_detectedUiLang, m_detectedGloss);
    bool migrated = false;
    // An entry of another version is written back at once in the current form.
    if (readStored(m_state, migrated) == Stored::Read && migrated)
        save();
    m_palette->setRecord(resolveTheme(m_state.theme, m_state.custom));
}

SettingsStore::SettingsStore(KeyValueStore *storage, QObject *parent)
    : SettingsStore(storage, QLocale::system().uiLanguages(), parent)
{ }

SettingsStore::Stored SettingsStore::readStored(Settings &into, bool &migrated) const
{
    migrated = false;
    const std::optional<QString> text
        = m_storage ? m_storage->get(QString::fromLatin1(settings::storageKey)) : std::nullopt;
    if (!text)
        return Stored::Absent;
    const Json doc = parseJson(*text, jsonlimits::store);
    if (!doc.is_object() || !doc.contains("state") || !doc["state"].is_object())
        return Stored::Unreadable;

    into.merge(doc["state"]);
    const Json &version = doc.contains("version") ? doc["version"] : Json();
    if (version.is_number() && version.get<double>() != settings::storageVersion) {
        // Version 1 had no row order and no analysis toggles worth keeping.
        if (version.get<double>() < settings::storageVersion) {
            into.rows = Settings::defaultRows();
            into.ruby = true;
            into.marks = true;
            into.analysisOn = true;
        }
        migrated = true;
    }
    return Stored::Read;
}

void SettingsStore::save() const
{
    if (!m_storage)
        return;
    Json doc = Json::object();
    doc["state"] = m_state.toJson();
    doc["version"] = settings::storageVersion;
    m_storage->set(QString::fromLatin1(settings::storageKey), dumpJsonQ(doc));
}

void SettingsStore::replace(Settings next, Persist persist)
{
    if (next == m_state)
        return;
    const Settings previous = std::exchange(m_state, std::move(next));
    // Written before anyone hears of it: the overlay reloads from the entry when told.
    if (persist == Persist::Yes)
        save();
    const Theme before = m_palette->record();
    m_palette->setRecord(resolveTheme(m_state.theme, m_state.custom));
    Q_EMIT changed(m_state, previous);
    if (m_state.uiLang != previous.uiLang)
        Q_EMIT uiLangChanged();
    if (!(m_palette->record() == before))
        Q_EMIT themeChanged();
}

bool SettingsStore::set(const Json &partial)
{
    if (!partial.is_object())
        return false;
    Settings next = m_state;
    const QStringList taken = next.merge(partial);
    const bool allTaken = taken.size() == qsizetype(partial.size());
    if (next != m_state) {
        replace(std::move(next), Persist::Yes);
    }
    return allTaken;
}

void SettingsStore::setOffset(const QString &songKey, double seconds)
{
    Settings next = m_state;
    if (!std::isfinite(seconds) || std::abs(seconds) > settings::maxOffset)
        return; // out of range: nothing to store
    if (const auto rounded = settings::roundOffset(seconds)) {
        if (!next.offsets.contains(songKey) && next.offsets.size() >= settings::maxSongEntries)
            return;
        next.offsets.insert(songKey, *rounded);
    } else {
        next.offsets.remove(songKey);
    }
    if (next != m_state) {
        replace(std::move(next), Persist::Yes);
    }
}

void SettingsStore::setLangOverride(const QString &songKey, const QString &lang)
{
    Settings next = m_state;
    if (lang.isEmpty())
        next.langOverrides.remove(songKey);
    else if (lang.size() > settings::maxLanguageCode
        || (!next.langOverrides.contains(songKey) && next.langOverrides.size() >= settings::maxSongEntries))
        return;
    else
        next.langOverrides.insert(songKey, lang);
    if (next != m_state) {
        replace(std::move(next), Persist::Yes);
    }
}

void SettingsStore::reload()
{
    Settings next = m_state;
    bool migrated = false;
    if (readStored(next, migrated) == Stored::Read)
        replace(std::move(next), Persist::No);
}

// QML hands over JS values; through QJsonValue they become the stored form's JSON.
static Json jsonFromVariant(QVariant value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    const QJsonValue json = QJsonValue::fromVariant(value);
    const QJsonDocument wrapper(QJsonArray { json });
    const Json parsed = parseJson(wrapper.toJson(QJsonDocument::Compact));
    return parsed.is_array() && parsed.size() == 1 ? parsed[0] : Json();
}

bool SettingsStore::set(const QString &field, const QVariant &value)
{
    Json partial = Json::object();
    partial[toStd(field)] = jsonFromVariant(value);
    return set(partial);
}

bool SettingsStore::setFields(const QVariantMap &fields)
{
    Json partial = Json::object();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        partial[toStd(it.key())] = jsonFromVariant(it.value());
    return set(partial);
}

double SettingsStore::offsetFor(const QString &songKey) const
{
    return m_state.offsets.value(songKey, 0.0);
}

QString SettingsStore::langOverrideFor(const QString &songKey) const
{
    return m_state.langOverrides.value(songKey);
}

QVariantMap SettingsStore::themePreview(const QString &id) const
{
    const Theme t = resolveTheme(id, m_state.custom);
    return {
        { u"id"_s, t.id },
        { u"dark"_s, t.dark },
        { u"bg"_s, theme::toColor(t.bg) },
        { u"panel"_s, theme::toColor(t.panel) },
        { u"text"_s, theme::toColor(t.text) },
        { u"muted"_s, theme::toColor(t.muted) },
        { u"unsung"_s, theme::toColor(t.unsung) },
        { u"sung"_s, theme::toColor(t.sung) },
        { u"sungOnBlack"_s, theme::toColor(t.sungOnBlack) },
        { u"accent"_s, theme::toColor(t.accent) },
        { u"line"_s, theme::toColor(t.line) },
        { u"onAccent"_s, theme::toColor(t.onAccent) },
    };
}

QVariantMap SettingsStore::custom() const
{
    return { { u"bg"_s, m_state.custom.bg }, { u"text"_s, m_state.custom.text }, { u"sung"_s, m_state.custom.sung } };
}

QVariantList SettingsStore::rows() const
{
    QVariantList list;
    for (const LyricRow &row : m_state.rows)
        list << QVariant(QVariantList { row.id, row.visible });
    return list;
}

QVariantMap SettingsStore::offsets() const
{
    QVariantMap map;
    for (auto it = m_state.offsets.cbegin(); it != m_state.offsets.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariantMap SettingsStore::langOverrides() const
{
    QVariantMap map;
    for (auto it = m_state.langOverrides.cbegin(); it != m_state.langOverrides.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

Translator *SettingsStore::tr() const
{
    Translator *&translator = m_translators[m_state.uiLang];
    if (!translator)
        translator = new Translator(m_state.uiLang, const_cast<SettingsStore *>(this));
    return translator;
}

QString SettingsStore::documentLanguage() const
{
    return i18n::localeTag(m_state.uiLang);
}

QStringList SettingsStore::fontFamilies() const
{
    return i18n::interfaceFontFamilies(documentLanguage());
}

QStringList SettingsStore::themeIds() const
{
    return theme::ids();
}

QVariantList SettingsStore::uiLanguages() const
{
    QVariantList list;
    for (const i18n::UiLanguage &language : i18n::uiLanguages())
        list << QVariantMap { { u"code"_s, language.code }, { u"name"_s, language.ownName } };
    return list;
}

} // namespace vell
