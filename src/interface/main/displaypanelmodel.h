// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/i18n/translator.h"
#include "interface/main/mainview.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace vell {

class LyricsStore;
class NowPlayingStore;
class SettingsStore;

namespace display {

// The song languages a user can pick for one song, in menu order.
const QStringList &songLanguages();
// The interface languages whose panel puts each language label above its selector.
bool labelsAbove(const QString &uiLang);

inline constexpr int minFontSize = 18;
inline constexpr int maxFontSize = 56;

} // namespace display

// The display panel's view model. It keeps nothing of its own: every value is read from the
// settings store, the current song and the lyrics store, and every intent writes the settings
// store at once.
class DisplayPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The window's view model: where the panel finds the stores.
    Q_PROPERTY(vell::MainView *view READ view WRITE setView NOTIFY viewChanged)

    Q_PROPERTY(vell::Translator *tr READ tr NOTIFY languageChanged)
    Q_PROPERTY(bool labelsAbove READ labelsAbove NOTIFY languageChanged)
    Q_PROPERTY(double labelWidth READ labelWidth NOTIFY languageChanged)

    // [{id, name, bg, sung, selected}] in swatch order, the custom one last.
    Q_PROPERTY(QVariantList swatches READ swatches NOTIFY changed)
    Q_PROPERTY(QString themeLine READ themeLine NOTIFY changed)
    Q_PROPERTY(bool customTheme READ customTheme NOTIFY changed)
    // [{field, label, color}] for bg, text and sung.
    Q_PROPERTY(QVariantList customColors READ customColors NOTIFY changed)

    Q_PROPERTY(int alpha READ alpha NOTIFY changed)
    Q_PROPERTY(int fontSize READ fontSize NOTIFY changed)
    Q_PROPERTY(int minFontSize READ minFontSize CONSTANT)
    Q_PROPERTY(int maxFontSize READ maxFontSize CONSTANT)

    // [{id, name, visible, first, last}] in stacking order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool ruby READ ruby NOTIFY changed)
    Q_PROPERTY(bool marks READ marks NOTIFY changed)

    // [{code, name}]: the seven interface languages by their own names.
    Q_PROPERTY(QVariantList uiLanguages READ uiLanguages CONSTANT)
    Q_PROPERTY(int uiLangIndex READ uiLangIndex NOTIFY changed)
    Q_PROPERTY(int glossIndex READ glossIndex NOTIFY changed)
    // Only with a current song.
    Q_PROPERTY(bool hasSong READ hasSong NOTIFY songChanged)
    // [{code, name}]: "auto" with the detected language, then every song language.
    Q_PROPERTY(QVariantList songLanguages READ songLanguageChoices NOTIFY songChanged)
    Q_PROPERTY(int songLangIndex READ songLangIndex NOTIFY songChanged)

    Q_PROPERTY(QString align READ align NOTIFY changed)

public:
    explicit DisplayPanelModel(QObject *parent = nullptr);

    MainView *view() const { return m_view; }
    void setView(MainView *view);
    // The stores themselves, for a panel that has no main view (tests).
    void attach(SettingsStore *settings, NowPlayingStore *nowPlaying, LyricsStore *lyrics);

    Translator *tr() const;
    bool labelsAbove() const;
    double labelWidth() const;

    QVariantList swatches() const;
    QString themeLine() const;
    bool customTheme() const;
    QVariantList customColors() const;
    int alpha() const;
    int fontSize() const;
    int minFontSize() const { return display::minFontSize; }
    int maxFontSize() const { return display::maxFontSize; }
    QVariantList rows() const;
    bool ruby() const;
    bool marks() const;
    QVariantList uiLanguages() const;
    int uiLangIndex() const;
    int glossIndex() const;
    bool hasSong() const;
    QVariantList songLanguageChoices() const;
    int songLangIndex() const;
    QString align() const;

    Q_INVOKABLE void setTheme(const QString &id);
    // `field` is "bg", "text" or "sung"; the other two colours stay.
    Q_INVOKABLE void setCustomColor(const QString &field, const QColor &color);
    Q_INVOKABLE void setAlpha(int percent);
    Q_INVOKABLE void setFontSize(int pixels);
    Q_INVOKABLE void setRowVisible(const QString &id, bool visible);
    // Swaps the row with its neighbour above (-1) or below (+1).
    Q_INVOKABLE void moveRow(const QString &id, int direction);
    Q_INVOKABLE void setRuby(bool on);
    Q_INVOKABLE void setMarks(bool on);
    Q_INVOKABLE void setUiLang(const QString &code);
    Q_INVOKABLE void setGloss(const QString &code);
    // "auto" (or empty) removes the song's choice.
    Q_INVOKABLE void setSongLang(const QString &code);
    Q_INVOKABLE void setAlign(const QString &align);

Q_SIGNALS:
    void viewChanged();
    void changed();
    void languageChanged();
    void songChanged();

private:
    QString songKey() const;
    QString themeName(const QString &id) const;

    QPointer<MainView> m_view;
    QPointer<SettingsStore> m_settings;
    QPointer<NowPlayingStore> m_nowPlaying;
    QPointer<LyricsStore> m_lyrics;
    QList<QMetaObject::Connection> m_connections;
    // Only to announce changes, never read for a value.
    QString m_notifiedSong;
    QString m_notifiedDetected;
};

} // namespace vell
