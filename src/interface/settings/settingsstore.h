// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/i18n/translator.h"
#include "interface/settings/settings.h"
#include "interface/settings/themepalette.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

namespace vell {

class KeyValueStore;

// Translator comes from a library without QML; it is named here so QML knows the type.
struct TranslatorForeign {
    Q_GADGET
    QML_FOREIGN(vell::Translator)
    QML_NAMED_ELEMENT(Translator)
    QML_UNCREATABLE("handed out by SettingsStore.tr")
};

// The settings of one window, read from "vell.settings" once at construction and written whole
// after every change. The main window is the only writer; the overlay's copy calls reload() when
// the main window announces a change.
//
// Observers: `changed(state, previous)` fires once per change with the new and the previous
// record (the Q_PROPERTYs notify on it too). `uiLangChanged` and `themeChanged` fire in the
// same step, only when the language or the resolved theme moved, so views that read only
// texts or colours are not re-evaluated on every offset step.
class SettingsStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("each window's root object owns its settings store")
    Q_PROPERTY(QString theme READ themeId NOTIFY changed)
    Q_PROPERTY(QVariantMap custom READ custom NOTIFY changed)
    Q_PROPERTY(int alpha READ alpha NOTIFY changed)
    Q_PROPERTY(int fontSize READ fontSize NOTIFY changed)
    Q_PROPERTY(QString align READ align NOTIFY changed)
    // [[id, visible], …] in stacking order, as stored.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool ruby READ ruby NOTIFY changed)
    Q_PROPERTY(bool marks READ marks NOTIFY changed)
    Q_PROPERTY(bool analysisOn READ analysisOn NOTIFY changed)
    Q_PROPERTY(QVariantMap offsets READ offsets NOTIFY changed)
    Q_PROPERTY(QString gloss READ gloss NOTIFY changed)
    Q_PROPERTY(QString uiLang READ uiLang NOTIFY uiLangChanged)
    Q_PROPERTY(QVariantMap langOverrides READ langOverrides NOTIFY changed)
    // The translator of the current uiLang; a different object after every language change.
    Q_PROPERTY(vell::Translator *tr READ tr NOTIFY uiLangChanged)
    Q_PROPERTY(QString documentLanguage READ documentLanguage NOTIFY uiLangChanged)
    Q_PROPERTY(QStringList fontFamilies READ fontFamilies NOTIFY uiLangChanged)
    Q_PROPERTY(vell::ThemePalette *palette READ palette CONSTANT)
    Q_PROPERTY(QStringList themeIds READ themeIds CONSTANT)
    Q_PROPERTY(QVariantList uiLanguages READ uiLanguages CONSTANT)

public:
    // `systemLanguages` is the system's preferred-language list (QLocale::uiLanguages() form),
    // read once for the detected defaults of uiLang and gloss. A null `storage` keeps the
    // settings in memory only.
    SettingsStore(KeyValueStore *storage, const QStringList &systemLanguages, QObject *parent = nullptr);
    explicit SettingsStore(KeyValueStore *storage, QObject *parent = nullptr);

    const Settings &state() const { return m_state; }
    const Theme &resolvedTheme() const { return m_palette->record(); }

    // Replaces the named top-level fields (stored-form JSON: `rows` as [id, visible] pairs),
    // each as a whole. Returns false when some field was unknown or invalid; the others apply.
    bool set(const Json &partial);
    Q_INVOKABLE void setOffset(const QString &songKey, double seconds);
    // An empty language (or null from QML) removes the song's entry.
    Q_INVOKABLE void setLangOverride(const QString &songKey, const QString &lang);
    // Reads the stored entry again and merges it over the record held here.
    Q_INVOKABLE void reload();

    // QML intents. `value` is what QML holds: a string, number, bool, list or map.
    Q_INVOKABLE bool set(const QString &field, const QVariant &value);
    Q_INVOKABLE bool setFields(const QVariantMap &fields);
    Q_INVOKABLE double offsetFor(const QString &songKey) const;
    Q_INVOKABLE QString langOverrideFor(const QString &songKey) const;
    // The tokens of any theme id as colours (for the swatches): {id, dark, bg, panel, text, …}.
    Q_INVOKABLE QVariantMap themePreview(const QString &id) const;

    QString themeId() const { return m_state.theme; }
    QVariantMap custom() const;
    int alpha() const { return m_state.alpha; }
    int fontSize() const { return m_state.fontSize; }
    QString align() const { return m_state.align; }
    QVariantList rows() const;
    bool ruby() const { return m_state.ruby; }
    bool marks() const { return m_state.marks; }
    bool analysisOn() const { return m_state.analysisOn; }
    QVariantMap offsets() const;
    QString gloss() const { return m_state.gloss; }
    QString uiLang() const { return m_state.uiLang; }
    QVariantMap langOverrides() const;
    Translator *tr() const;
    QString documentLanguage() const;
    QStringList fontFamilies() const;
    ThemePalette *palette() const { return m_palette; }
    QStringList themeIds() const;
    QVariantList uiLanguages() const;

    // The detected defaults, fixed at construction.
    QString detectedUiLang() const { return m_detectedUiLang; }
    QString detectedGloss() const { return m_detectedGloss; }

Q_SIGNALS:
    void changed(const vell::Settings &state, const vell::Settings &previous);
    void uiLangChanged();
    void themeChanged();

private:
    enum class Stored { Absent, Unreadable, Read };
    Stored readStored(Settings &into, bool &migrated) const;
    enum class Persist { No, Yes };
    void replace(Settings next, Persist persist);
    void save() const;

    KeyValueStore *m_storage;
    QString m_detectedUiLang;
    QString m_detectedGloss;
    Settings m_state;
    ThemePalette *m_palette;
    mutable QHash<QString, Translator *> m_translators;
};

} // namespace vell
