// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/i18n/translator.h"
#include "interface/learn/view/lyricdriver.h"
#include "interface/main/importchooser.h"
#include "interface/main/notices.h"
#include "interface/main/stagelogic.h"
#include "interface/root/interface.h"
#include "interface/settings/themepalette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantList>

#include <memory>

namespace vell {

class LyricsStore;
class NowPlayingStore;
class OverlayLink;
class SettingsStore;

// The main window's view model for the frame and the stage: the look every area shares, the screen
// the session and the stage show, the open panel, the window's keys, and the synced view's lines and
// per-frame step. The bars, the display panel and the import have models of their own, which find
// the stores through this one.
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
    Q_PROPERTY(QString lyricFamily READ lyricFamily NOTIFY lyricsChanged)
    Q_PROPERTY(int fontSize READ fontSize NOTIFY lookChanged)
    Q_PROPERTY(QString align READ align NOTIFY lookChanged)
    Q_PROPERTY(QStringList rowOrder READ rowOrder NOTIFY lookChanged)
    Q_PROPERTY(bool ruby READ ruby NOTIFY lookChanged)
    Q_PROPERTY(bool marks READ marks NOTIFY lookChanged)

    // Session (the root's session store)
    Q_PROPERTY(QString sessionStatus READ sessionStatus NOTIFY sessionChanged)

    // The open panel ("display", "account" or none): the frame shows it, the top bar's buttons and
    // the keys open and close it.
    Q_PROPERTY(QString panel READ panel NOTIFY panelChanged)

    // The import of a lyrics file, opened from the bottom bar or the "not found" screen; its
    // in-window chooser is shown over the frame.
    Q_PROPERTY(vell::ImportChooser *importer READ importer CONSTANT)

    // Stage
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(QString messageGlyph READ messageGlyph NOTIFY screenChanged)
    Q_PROPERTY(QString messageTitle READ messageTitle NOTIFY screenChanged)
    Q_PROPERTY(QString messageBody READ messageBody NOTIFY screenChanged)
    Q_PROPERTY(QVariantList messageButtons READ messageButtons NOTIFY screenChanged)
    Q_PROPERTY(bool analyzing READ analyzing NOTIFY analysisChanged)
    Q_PROPERTY(QString plainText READ plainText NOTIFY lyricsChanged)
    Q_PROPERTY(QVariantList lines READ lines NOTIFY linesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(vell::LyricDriver *driver READ driver CONSTANT)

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
    QString lyricFamily() const;
    int fontSize() const;
    QString align() const;
    QStringList rowOrder() const;
    bool ruby() const;
    bool marks() const;

    QString sessionStatus() const;

    QString panel() const { return m_panel; }

    QString screen() const { return stage::screenName(m_screen); }
    QString messageGlyph() const;
    QString messageTitle() const;
    QString messageBody() const;
    QVariantList messageButtons() const;
    bool analyzing() const;
    QString plainText() const;
    QVariantList lines() const { return m_lines; }
    int currentIndex() const { return m_driver.currentIndex(); }
    LyricDriver *driver() { return &m_driver; }

    LyricsStore *lyrics() const { return m_lyrics.get(); }
    double lyricTime() const;

    // Brings the stage's lines up to the clock.
    Q_INVOKABLE void tick();
    // Gives every paragraph of a text document the same line height, in pixels.
    Q_INVOKABLE void setLineHeight(QQuickTextDocument *document, double pixels);
    Q_INVOKABLE void clickLine(int index);
    Q_INVOKABLE void act(const QString &action);
    // A panel's surface says it exists; until then its button does nothing.
    Q_INVOKABLE void addPanel(const QString &name);
    Q_INVOKABLE void togglePanel(const QString &name);
    Q_INVOKABLE void closePanel();
    ImportChooser *importer() { return &m_importer; }
    // A key press; true when it was used (its ordinary effect is then suppressed).
    Q_INVOKABLE bool key(int key, int modifiers, bool editingText);
    // The window the frame is drawn in; the toolkit's own controls there follow the theme.
    Q_INVOKABLE void styleWindow(QQuickWindow *window);
    Q_INVOKABLE void styleChooser();
    // The main frame appeared or went away: its background work starts or stops.
    Q_INVOKABLE void frameShown(bool shown);

Q_SIGNALS:
    void rootChanged();
    void trChanged();
    void lookChanged();
    void sessionChanged();
    void panelChanged();
    void lyricsChanged();
    void screenChanged();
    void linesChanged();
    void analysisChanged();
    void currentIndexChanged();

private:
    void wire();
    void sendTrayLabels();
    void applyToolkitLook();
    void feedDriverActive();
    void applyToolkitLanguage();
    void updateScreen();
    void updateLines();
    QList<TimedLine> displayedLines() const;
    void followAnalysis();
    double offset() const;
    bool playing() const;
    QString messageText(const QString &part) const;
    bool lyricsAreForThisSong() const;

    QPointer<Interface> m_root;
    NoticeStore m_notices;
    ImportChooser m_importer;
    std::unique_ptr<LyricsStore> m_lyrics;
    bool m_reducedMotion = false;
    QString m_panel;
    QStringList m_panels;
    QPointer<QQuickWindow> m_window;
    QString m_followedSong;
    stage::Screen m_screen = stage::Screen::Empty;
    QVariantList m_lines;
    QList<TimedLine> m_shown; // what m_lines shows
    // What the analysis store last checked: the song's ready timed lines (none: reset), their
    // language, the gloss setting and the member.
    struct AnalysisInputs {
        QList<TimedLine> lines;
        QString lang;
        QString gloss;
        QString user;
        bool operator==(const AnalysisInputs &) const = default;
    };
    std::optional<AnalysisInputs> m_analysisInputs;
    LyricDriver m_driver;
    bool m_frameShown = false;
    std::unique_ptr<OverlayLink> m_overlayLink;
};

} // namespace vell
