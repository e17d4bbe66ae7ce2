// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/i18n/translator.h"
#include "interface/lyrics/timedline.h"
#include "interface/lyricview/lyricdriver.h"
#include "interface/main/stagelogic.h"
#include "interface/settings/themepalette.h"

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QStringList>
#include <QVariantList>
#include <QWindow>
#include <QtQml/qqml.h>

#include <optional>

namespace vell {

class Interface;
class LyricsStore;
class MainView;

// The lyrics stage's view model: which screen it shows and that screen's message, the plain text, the
// synced lines and their per-frame driver, and the lyric look. It also keeps the analysis store on the
// song's timed lines, since the lines it shows are those lines analysed. The window's view model owns it
// and hands it the stores once they exist.
class StageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main view owns its stage.")

    Q_PROPERTY(vell::ThemePalette *palette READ palette NOTIFY attachedChanged)
    Q_PROPERTY(vell::Translator *tr READ tr NOTIFY languageChanged)
    Q_PROPERTY(QString uiFamily READ uiFamily NOTIFY languageChanged)
    Q_PROPERTY(QString displayFamily READ displayFamily NOTIFY languageChanged)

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

    Q_PROPERTY(QString lyricFamily READ lyricFamily NOTIFY lyricsChanged)
    Q_PROPERTY(int fontSize READ fontSize NOTIFY lookChanged)
    Q_PROPERTY(QString align READ align NOTIFY lookChanged)
    Q_PROPERTY(QStringList rowOrder READ rowOrder NOTIFY lookChanged)
    Q_PROPERTY(bool ruby READ ruby NOTIFY lookChanged)
    Q_PROPERTY(bool marks READ marks NOTIFY lookChanged)

public:
    explicit StageModel(MainView *view);
    ~StageModel() override;

    // Follows the stores the view has: called once they exist.
    void attach();
    // The window the stage is drawn in; while it is hidden the driver steps no frames.
    void setWindow(QWindow *window);

    ThemePalette *palette() const;
    Translator *tr() const;
    QString uiFamily() const;
    QString displayFamily() const;

    QString screen() const { return stage::screenName(m_screen); }
    QString messageGlyph() const;
    QString messageTitle() const;
    QString messageBody() const;
    QVariantList messageButtons() const;
    bool analyzing() const;
    QString plainText() const;
    QVariantList lines() const { return m_lines; }
    // The lines as shown (analysed or not), as the overlay receives them too.
    const QList<TimedLine> &shownLines() const { return m_shown; }
    int currentIndex() const { return m_driver.currentIndex(); }
    LyricDriver *driver() { return &m_driver; }

    QString lyricFamily() const;
    int fontSize() const;
    QString align() const;
    QStringList rowOrder() const;
    bool ruby() const;
    bool marks() const;

    // Brings the stage's lines up to the clock.
    Q_INVOKABLE void tick();
    // Gives every paragraph of a text document the same line height, in pixels.
    Q_INVOKABLE void setLineHeight(QQuickTextDocument *document, double pixels);
    Q_INVOKABLE void clickLine(int index);
    // A message screen's button.
    Q_INVOKABLE void act(const QString &action);

Q_SIGNALS:
    void attachedChanged();
    void languageChanged();
    void lookChanged();
    void lyricsChanged();
    void screenChanged();
    void linesChanged();
    void analysisChanged();
    void currentIndexChanged();

private:
    Interface *root() const;
    LyricsStore *lyrics() const;
    void feedDriverActive();
    void updateScreen();
    void updateLines();
    QList<TimedLine> displayedLines() const;
    void followAnalysis();
    double offset() const;
    bool playing() const;
    QString messageText(const QString &part) const;
    bool lyricsAreForThisSong() const;

    MainView *m_view;
    QPointer<QWindow> m_window;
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
};

} // namespace vell
