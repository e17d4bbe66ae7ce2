// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/i18n/translator.h"
#include "interface/learn/view/lyricdriver.h"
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
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <memory>

namespace vell {

class LyricsStore;
class PortalChooser;
class NowPlayingStore;
class OverlayLink;
class SettingsStore;

// The main window's view model: every value its QML binds to, computed from the stores, and
// every intent its controls forward. It also runs the per-frame step of the synced view.
class MainView : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(vell::Interface *root READ root WRITE setRoot NOTIFY rootChanged REQUIRED)

    // Environment and look
    Q_PROPERTY(bool inShell READ inShell NOTIFY rootChanged)
    Q_PROPERTY(bool macShell READ macShell NOTIFY rootChanged)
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
    Q_PROPERTY(QString japaneseFamily READ japaneseFamily CONSTANT)
    Q_PROPERTY(QString lyricFamily READ lyricFamily NOTIFY lyricsChanged)
    Q_PROPERTY(int fontSize READ fontSize NOTIFY lookChanged)
    Q_PROPERTY(QString align READ align NOTIFY lookChanged)
    Q_PROPERTY(QStringList rowOrder READ rowOrder NOTIFY lookChanged)
    Q_PROPERTY(bool ruby READ ruby NOTIFY lookChanged)
    Q_PROPERTY(bool marks READ marks NOTIFY lookChanged)

    // Session (the root's session store)
    Q_PROPERTY(QString sessionStatus READ sessionStatus NOTIFY sessionChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY sessionChanged)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY sessionChanged)
    Q_PROPERTY(QString avatarTooltip READ avatarTooltip NOTIFY sessionChanged)

    // Top bar
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY trackChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY trackChanged)
    Q_PROPERTY(QString title READ title NOTIFY trackChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY trackChanged)
    Q_PROPERTY(QString titleHtml READ titleHtml NOTIFY trackChanged)
    Q_PROPERTY(QString artistHtml READ artistHtml NOTIFY trackChanged)
    Q_PROPERTY(bool showEndDemo READ showEndDemo NOTIFY trackChanged)
    Q_PROPERTY(bool overlayVisible READ overlayVisible NOTIFY overlayChanged)
    Q_PROPERTY(QString panel READ panel NOTIFY panelChanged)

    // Bottom bar
    Q_PROPERTY(bool showSkip READ showSkip NOTIFY trackChanged)
    Q_PROPERTY(bool showImport READ showImport NOTIFY trackChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY trackChanged)
    Q_PROPERTY(bool hasSongKey READ hasTrack NOTIFY trackChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY trackChanged)
    Q_PROPERTY(double duration READ duration NOTIFY trackChanged)
    Q_PROPERTY(double position READ position NOTIFY elapsedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString offsetText READ offsetText NOTIFY offsetChanged)
    Q_PROPERTY(QString originText READ originText NOTIFY lyricsChanged)
    Q_PROPERTY(bool showRemoveImport READ showRemoveImport NOTIFY lyricsChanged)
    Q_PROPERTY(bool chooserOpen READ chooserOpen NOTIFY chooserChanged)
    Q_PROPERTY(QUrl chooserFolder READ chooserFolder NOTIFY chooserChanged)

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
    // Steps of the progress bar over the whole song (about its width in pixels): the clock wakes for the
    // next step and the next second, never more often.
    Q_PROPERTY(int progressSteps READ progressSteps WRITE setProgressSteps NOTIFY progressChanged)

public:
    explicit MainView(QObject *parent = nullptr);
    ~MainView() override;

    Interface *root() const { return m_root; }
    void setRoot(Interface *root);
    void classBegin() override { }
    void componentComplete() override;

    bool inShell() const;
    bool macShell() const;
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
    QString documentLanguage() const;
    QString japaneseFamily() const;
    QString lyricFamily() const;
    int fontSize() const;
    QString align() const;
    QStringList rowOrder() const;
    bool ruby() const;
    bool marks() const;

    QString sessionStatus() const;
    bool offline() const;
    QString avatarLetter() const;
    QString avatarTooltip() const;

    bool hasTrack() const;
    QString sourceLabel() const;
    QString title() const;
    QString artist() const;
    QString titleHtml() const { return title().toHtmlEscaped(); }
    QString artistHtml() const { return artist().toHtmlEscaped(); }
    bool showEndDemo() const;
    bool overlayVisible() const { return m_overlayVisible; }
    QString panel() const { return m_panel; }

    bool showSkip() const;
    bool showImport() const { return showSkip(); }
    bool playing() const;
    QString elapsedText() const { return m_elapsedText; }
    QString durationText() const;
    double duration() const;
    double position() const { return double(m_elapsedSecond); }
    double progress() const { return m_progress; }
    QString offsetText() const;
    QString originText() const;
    bool showRemoveImport() const;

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
    int progressSteps() const { return m_progressSteps; }
    void setProgressSteps(int steps);

    LyricsStore *lyrics() const { return m_lyrics.get(); }
    double lyricTime() const;

    // Brings the stage's lines and the bottom bar's time and progress up to the clock, and sets the
    // wake-up for the next second or progress step.
    Q_INVOKABLE void tick();
    // Gives every paragraph of a text document the same line height, in pixels.
    Q_INVOKABLE void setLineHeight(QQuickTextDocument *document, double pixels);
    Q_INVOKABLE void clickLine(int index);
    Q_INVOKABLE void act(const QString &action);
    Q_INVOKABLE void setDemo(bool on);
    Q_INVOKABLE void toggleOverlay();
    // Ends the program (the window menu's quit entry); only inside the shell.
    Q_INVOKABLE void quit();
    // A panel's surface says it exists; until then its button does nothing.
    Q_INVOKABLE void addPanel(const QString &name);
    Q_INVOKABLE void togglePanel(const QString &name);
    Q_INVOKABLE void closePanel();
    Q_INVOKABLE void skip(const QString &direction);
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void seekFraction(double fraction);
    Q_INVOKABLE void stepOffset(int direction);
    Q_INVOKABLE void resetOffset();
    Q_INVOKABLE void removeImport();
    Q_INVOKABLE void chooseImport();
    // The import file chooser was closed, with a file or without one.
    Q_INVOKABLE void chooserClosed();
    bool chooserOpen() const { return m_chooserOpen; }
    // Where the chooser starts: the user's music folder when there is one, else home.
    QUrl chooserFolder() const;
    // The QML modules the in-app chooser needs; tests name a missing one.
    void setChooserModules(const QStringList &modules) { m_chooserModules = modules; }
    // Whether the desktop portal's chooser is asked first (tests of the in-window one turn it off).
    void setUsePortal(bool on) { m_usePortal = on; }
    Q_INVOKABLE void importFile(const QUrl &file);
    void importText(const QByteArray &bytes);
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
    void trackChanged();
    void overlayChanged();
    void panelChanged();
    void elapsedChanged();
    void progressChanged();
    void offsetChanged();
    void lyricsChanged();
    void screenChanged();
    void linesChanged();
    void analysisChanged();
    void currentIndexChanged();
    void chooserChanged();

private:
    void wire();
    void sendTrayLabels();
    void applyToolkitLook();
    void openWindowChooser();
    void applyToolkitLanguage();
    void updateScreen();
    void updateLines();
    QList<TimedLine> displayedLines() const;
    void followAnalysis();
    void updateClock();
    void followOverlay();
    double offset() const;
    QString messageText(const QString &part) const;
    QString currentSongKey() const;
    bool lyricsAreForThisSong() const;

    QPointer<Interface> m_root;
    NoticeStore m_notices;
    std::unique_ptr<LyricsStore> m_lyrics;
    bool m_reducedMotion = false;
    bool m_overlayVisible = false;
    QString m_panel;
    QStringList m_panels;
    QPointer<QQuickWindow> m_window;
    QString m_followedSong;
    QString m_elapsedText = QStringLiteral("0:00");
    qint64 m_elapsedSecond = 0;
    double m_progress = 0;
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
    QTimer m_clockWake;
    int m_progressSteps = 1000;
    bool m_frameShown = false;
    bool m_chooserOpen = false;
    bool m_portalOpen = false;
    bool m_usePortal = true;
    PortalChooser *m_portal = nullptr;
    QStringList m_chooserModules { QStringLiteral("QtQuick.Dialogs"), QStringLiteral("Qt.labs.folderlistmodel") };
    QMetaObject::Connection m_overlaySubscription;
    std::unique_ptr<OverlayLink> m_overlayLink;
};

} // namespace vell
