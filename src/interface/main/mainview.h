// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/i18n/translator.h"
#include "interface/main/importchooser.h"
#include "interface/main/notices.h"
#include "interface/main/stagemodel.h"
#include "interface/root/interface.h"
#include "interface/settings/themepalette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

namespace vell {

class LyricsStore;
class NowPlayingStore;
class OverlayLink;
class SettingsStore;

// The main window's view model for the frame: the look every area shares, the session's screen, the
// open panel, the window's keys and its styling, the song's lyrics store and the link to the overlay.
// The stage, the bars, the display panel and the import have models of their own, which find the
// stores through this one; the stage's is owned here, since the keys and the overlay need it.
class MainView : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(vell::Interface *root READ root WRITE setRoot NOTIFY rootChanged REQUIRED)

    // Environment and look
    Q_PROPERTY(bool inShell READ inShell NOTIFY rootChanged)
    Q_PROPERTY(bool browser READ browser NOTIFY rootChanged)
    Q_PROPERTY(bool opaque READ opaque NOTIFY rootChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion CONSTANT)
    Q_PROPERTY(vell::ThemePalette *palette READ palette NOTIFY rootChanged)
    Q_PROPERTY(vell::Translator *tr READ tr NOTIFY trChanged)
    Q_PROPERTY(vell::NoticeStore *notices READ notices CONSTANT)
    Q_PROPERTY(QColor frameColor READ frameColor NOTIFY lookChanged)
    Q_PROPERTY(QString uiFamily READ uiFamily NOTIFY trChanged)
    Q_PROPERTY(QString displayFamily READ displayFamily NOTIFY trChanged)
    Q_PROPERTY(QString monoFamily READ monoFamily NOTIFY trChanged)

    // Session (the root's session store)
    Q_PROPERTY(QString sessionStatus READ sessionStatus NOTIFY sessionChanged)

    // The open panel ("display", "account" or none): the frame shows it, the top bar's buttons and
    // the keys open and close it.
    Q_PROPERTY(QString panel READ panel NOTIFY panelChanged)

    // The import of a lyrics file, opened from the bottom bar or the "not found" screen; its
    // in-window chooser is shown over the frame.
    Q_PROPERTY(vell::ImportChooser *importer READ importer CONSTANT)

    // The lyrics stage: its screens, lines and lyric look.
    Q_PROPERTY(vell::StageModel *stage READ stage CONSTANT)

public:
    explicit MainView(QObject *parent = nullptr);
    ~MainView() override;

    Interface *root() const { return m_root; }
    void setRoot(Interface *root);
    void classBegin() override { }
    void componentComplete() override;

    bool inShell() const;
    bool browser() const { return m_root && !inShell(); }
    bool opaque() const;
    bool reducedMotion() const { return m_reducedMotion; }
    ThemePalette *palette() const;
    Translator *tr() const;
    NoticeStore *notices() { return &m_notices; }
    QColor frameColor() const;
    // The interface, display and monospaced typefaces with the CJK forms of the interface language.
    QString uiFamily() const;
    QString displayFamily() const;
    QString monoFamily() const;

    QString sessionStatus() const;

    QString panel() const { return m_panel; }

    StageModel *stage() { return &m_stage; }

    LyricsStore *lyrics() const { return m_lyrics.get(); }

    // A panel's surface says it exists; until then its button does nothing.
    Q_INVOKABLE void addPanel(const QString &name);
    Q_INVOKABLE void togglePanel(const QString &name);
    Q_INVOKABLE void closePanel();
    ImportChooser *importer() { return &m_importer; }
    // A key press; true when it was used (its ordinary effect is then suppressed).
    Q_INVOKABLE bool key(int key, int modifiers, bool editingText);
    // The window the frame is drawn in; the toolkit's own controls there follow the theme.
    Q_INVOKABLE void styleWindow(QQuickWindow *window);
    // The main frame appeared or went away: its background work starts or stops.
    Q_INVOKABLE void frameShown(bool shown);

Q_SIGNALS:
    void rootChanged();
    void trChanged();
    void lookChanged();
    void sessionChanged();
    void panelChanged();

private:
    void wire();
    void sendTrayLabels();
    void applyToolkitLook();
    void applyToolkitLanguage();
    void linkOverlay();

    QPointer<Interface> m_root;
    NoticeStore m_notices;
    ImportChooser m_importer;
    std::unique_ptr<LyricsStore> m_lyrics;
    bool m_reducedMotion = false;
    QString m_panel;
    QStringList m_panels;
    QPointer<QQuickWindow> m_window;
    QString m_followedSong;
    QString m_followedFile; // the track's file URL, empty when the player names none
    double m_followedPosition = 0; // the last report's position, to see the song start again
    StageModel m_stage;
    bool m_frameShown = false;
    std::unique_ptr<OverlayLink> m_overlayLink;
};

} // namespace vell
