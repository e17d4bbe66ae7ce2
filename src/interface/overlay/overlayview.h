// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/i18n/translator.h"
#include "interface/lyricview/lyricdriver.h"
#include "interface/overlay/linesmirror.h"
#include "interface/overlay/overlaysettings.h"
#include "interface/overlay/overlaytoolbar.h"
#include "interface/root/interface.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantList>

#include <memory>
#include <optional>

namespace vell {

class LyricsStore;

// The desktop overlay's view model: its own look, the lines it mirrors from the main window (or
// loads itself in preview mode), the overlay status, the toolbar, and the window's position and
// height. QML binds to it and forwards every intent.
class OverlayView : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(vell::Interface *root READ root WRITE setRoot REQUIRED)
    // The window the surface is drawn in; its position and height are the overlay's to keep.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool preview READ preview CONSTANT)
    Q_PROPERTY(vell::Translator *tr READ tr NOTIFY trChanged)
    // Lyric time, current line and fill of the shown line.
    Q_PROPERTY(vell::LyricDriver *driver READ driver CONSTANT)

    // Look
    Q_PROPERTY(int fontSize READ fontSize NOTIFY lookChanged)
    Q_PROPERTY(int alpha READ alpha NOTIFY lookChanged)
    Q_PROPERTY(bool themeBacking READ themeBacking NOTIFY lookChanged)
    Q_PROPERTY(bool showTr READ showTr NOTIFY lookChanged)
    Q_PROPERTY(bool ruby READ ruby NOTIFY lookChanged)
    Q_PROPERTY(QColor backing READ backing NOTIFY lookChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY lookChanged)
    Q_PROPERTY(QColor mutedColor READ mutedColor NOTIFY lookChanged)
    Q_PROPERTY(QColor unsungColor READ unsungColor NOTIFY lookChanged)
    Q_PROPERTY(QColor sungColor READ sungColor NOTIFY lookChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY lookChanged)
    // Transparent when the outline is off.
    Q_PROPERTY(QColor shadowColor READ shadowColor NOTIFY lookChanged)
    Q_PROPERTY(QString uiFamily READ uiFamily CONSTANT)
    Q_PROPERTY(QString japaneseFamily READ japaneseFamily CONSTANT)

    // Status and toolbar
    Q_PROPERTY(bool locked READ locked NOTIFY statusChanged)
    Q_PROPERTY(bool toolbarShown READ toolbarShown NOTIFY toolbarChanged)
    Q_PROPERTY(QString lockTooltip READ lockTooltip NOTIFY trChanged)
    Q_PROPERTY(QString backingTooltip READ backingTooltip NOTIFY lookChanged)

    // What the lyric box shows: "lines", "track" (title and artist) or "idle".
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString noteTitle READ noteTitle NOTIFY contentChanged)
    Q_PROPERTY(QString noteArtist READ noteArtist NOTIFY contentChanged)
    Q_PROPERTY(QString lyricFamily READ lyricFamily NOTIFY contentChanged)
    Q_PROPERTY(QString songLang READ songLang NOTIFY contentChanged)
    // The shown line (the current one, or the first while none is current) and what goes under it.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY shownChanged)
    Q_PROPERTY(QVariantList segments READ segments NOTIFY shownChanged)
    Q_PROPERTY(QVariantList spans READ spans NOTIFY shownChanged)
    Q_PROPERTY(QString translation READ translation NOTIFY shownChanged)
    Q_PROPERTY(QString nextText READ nextText NOTIFY shownChanged)

public:
    explicit OverlayView(QObject *parent = nullptr);
    ~OverlayView() override;

    Interface *root() const { return m_root; }
    void setRoot(Interface *root);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    void classBegin() override { }
    void componentComplete() override;

    bool preview() const { return m_root && !m_root->inShell(); }
    Translator *tr() const;
    LyricDriver *driver() { return &m_driver; }

    OverlaySettingsStore *settings() const { return m_settings.get(); }
    int fontSize() const;
    int alpha() const;
    bool themeBacking() const;
    bool showTr() const;
    bool ruby() const;
    QColor backing() const;
    QColor textColor() const;
    QColor mutedColor() const;
    QColor unsungColor() const;
    QColor sungColor() const;
    QColor accentColor() const;
    QColor shadowColor() const;
    QString uiFamily() const;
    QString japaneseFamily() const;

    bool locked() const { return m_locked; }
    bool toolbarShown() const { return m_toolbar.shown(); }
    const OverlayToolbar &toolbar() const { return m_toolbar; }
    QString lockTooltip() const;
    QString backingTooltip() const;

    QString content() const;
    QString noteTitle() const;
    QString noteArtist() const;
    QString lyricFamily() const;
    QString songLang() const;
    int currentIndex() const { return m_current; }
    QVariantList segments() const;
    QVariantList spans() const;
    QString translation() const;
    QString nextText() const;

    const LinesMirror &mirror() const { return m_mirror; }
    // The lines the box sings: the mirror's for the song that plays, or the ones loaded here in
    // preview mode; empty otherwise.
    QList<TimedLine> lines() const;
    // Lyric time now: playback position plus the song's offset.
    double lyricTime() const;

    // Toolbar buttons, in their order.
    Q_INVOKABLE void lock();
    Q_INVOKABLE void smaller();
    Q_INVOKABLE void bigger();
    Q_INVOKABLE void fainter();
    Q_INVOKABLE void darker();
    Q_INVOKABLE void toggleBase();
    Q_INVOKABLE void toggleTranslation();
    Q_INVOKABLE void openMain();
    Q_INVOKABLE void close();

    // Pointer over the overlay and its toolbar.
    // `at` in window coordinates: the scene sends hover again when it changes under a pointer at
    // rest, and only real movement counts.
    Q_INVOKABLE void pointerMoved(QPointF at);
    Q_INVOKABLE void pointerLeft();
    Q_INVOKABLE void toolbarEntered();
    Q_INVOKABLE void toolbarLeft();

    // Dragging by the lyric box, in global (screen) coordinates.
    Q_INVOKABLE void dragStart(QPointF global);
    Q_INVOKABLE void dragMove(QPointF global);
    Q_INVOKABLE void dragEnd();

    // The content's height changed: the window follows when it differs by more than a pixel.
    Q_INVOKABLE void fitHeight(qreal height);

    // The item that draws the shown line; the driver keeps its time while a line is current.
    Q_INVOKABLE void attachLine(vell::LyricLine *line);

Q_SIGNALS:
    void windowChanged();
    void trChanged();
    void lookChanged();
    void statusChanged();
    void toolbarChanged();
    void contentChanged();
    void shownChanged();
    // The lines to sing changed (another song, new lines, another offset).
    void linesChanged();

private:
    void wire();
    void applyStatus(const Json &status);
    void setMirror(LinesMirror mirror);
    void applyHeight();
    void restorePosition();
    void savePosition();
    const MirroredLine *lineAt(int index) const;
    const QList<MirroredLine> *mirroredLines() const;
    int shownIndex() const { return std::max(0, m_current); }
    void feedDriver();

    QPointer<Interface> m_root;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<OverlaySettingsStore> m_settings;
    std::unique_ptr<LyricsStore> m_lyrics; // preview mode only
    QList<MirroredLine> m_previewLines;
    LinesMirror m_mirror;
    OverlayToolbar m_toolbar;
    LyricDriver m_driver;
    QPointer<LyricLine> m_line;
    bool m_locked = false;
    int m_current = -1;
    QStringList m_seen; // what the last report changed on screen
    bool m_wired = false;
    bool m_positionRestored = false;
    qreal m_contentHeight = 0;
    qreal m_appliedHeight = -1;
    QTimer m_saveTimer;
    std::optional<QPointF> m_pointer;
    std::optional<QPointF> m_pressAt; // global, while the button is down
    bool m_moving = false;
    bool m_manualDrag = false;
    QPointF m_dragGrab; // pointer minus window corner, logical
};

} // namespace vell
