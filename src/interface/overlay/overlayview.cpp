// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/overlay/overlayview.h"

#include "core/lockkeys.h"
#include "interface/bridge/bridge.h"
#include "interface/lyrics/lrclib.h"
#include "interface/lyricview/lyricfonts.h"
#include "interface/overlay/overlayposition.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/settings/settingsstore.h"
#include "interface/settings/themepalette.h"
#include "interface/storage/keyvaluestore.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

// The black backing's own text colours.
const QColor blackText(0xF4, 0xF4, 0xF5);
QColor onBlack(double alpha)
{
    QColor c = blackText;
    c.setAlphaF(alpha);
    return c;
}

// Coalesces the moves of one drag into one write.
constexpr int SaveDelay = 250;

} // namespace

OverlayView::OverlayView(QObject *parent)
    : QObject(parent)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(SaveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, &OverlayView::savePosition);
    connect(&m_toolbar, &OverlayToolbar::shownChanged, this, &OverlayView::toolbarChanged);
    // One item draws whichever line is shown; it follows the current line.
    connect(&m_driver, &LyricDriver::currentIndexChanged, this, [this] {
        const int current = m_driver.currentIndex();
        if (current == m_current)
            return;
        m_current = current;
        if (m_line && current >= 0)
            m_driver.attachLine(current, m_line);
        Q_EMIT shownChanged();
    });
}

OverlayView::~OverlayView()
{
    if (m_saveTimer.isActive())
        savePosition();
    if (m_root && m_root->nowPlaying())
        m_root->nowPlaying()->stopFollowing();
}

void OverlayView::setRoot(Interface *root)
{
    if (root == m_root)
        return;
    m_root = root;
    Q_EMIT trChanged();
    Q_EMIT lookChanged();
    Q_EMIT contentChanged();
}

void OverlayView::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    m_appliedHeight = -1;
    if (m_window)
        // Someone else sized the window (the backend's default placement): fit it again.
        connect(m_window, &QWindow::heightChanged, this, [this](int height) {
            if (std::abs(height - m_appliedHeight) > 1) {
                m_appliedHeight = -1;
                applyHeight();
            }
        });
    if (m_window)
        // A hidden overlay sings nothing.
        connect(m_window, &QWindow::visibleChanged, this, &OverlayView::feedDriver);
    Q_EMIT windowChanged();
    applyHeight();
    // Restored once the start-up placement of the backend has run (it runs before the loop).
    if (m_window && m_wired && !preview())
        QMetaObject::invokeMethod(this, &OverlayView::restorePosition, Qt::QueuedConnection);
}

void OverlayView::componentComplete()
{
    if (m_root)
        wire();
}

void OverlayView::wire()
{
    m_wired = true;
    m_driver.setPositionSource(
        [np = QPointer<NowPlayingStore>(m_root->nowPlaying())] { return np ? np->position() : 0.0; });
    connect(this, &OverlayView::linesChanged, this, &OverlayView::feedDriver);
    connect(this, &OverlayView::contentChanged, this, &OverlayView::feedDriver);
    m_settings = std::make_unique<OverlaySettingsStore>(m_root->store());
    connect(m_settings.get(), &OverlaySettingsStore::changed, this, [this] {
        Q_EMIT lookChanged();
        Q_EMIT shownChanged();
    });
    SettingsStore *main = m_root->settings();
    connect(main, &SettingsStore::themeChanged, this, &OverlayView::lookChanged);
    connect(main, &SettingsStore::uiLangChanged, this, [this] {
        Q_EMIT trChanged();
        Q_EMIT contentChanged();
    });
    connect(main, &SettingsStore::changed, this, [this](const Settings &now, const Settings &before) {
        if (now.ruby != before.ruby)
            Q_EMIT lookChanged();
        // Preview mode sings with the offsets of its own settings.
        if (preview() && now.offsets != before.offsets)
            Q_EMIT linesChanged();
    });

    NowPlayingStore *np = m_root->nowPlaying();
    // A report about the same song only moves the clock: the driver steps, nothing is redrawn.
    connect(np, &NowPlayingStore::changed, this, [this] {
        const QStringList seen { content(), noteTitle(), noteArtist(), m_root->nowPlaying()->songKey() };
        if (seen != m_seen) {
            m_seen = seen;
            Q_EMIT contentChanged();
            Q_EMIT shownChanged();
        } else {
            feedDriver();
        }
    });

    Bridge *bridge = m_root->bridge();
    if (bridge->inShell()) {
        bridge->listen(u"vell:overlay"_s, this, [this](const Json &status) { applyStatus(status); });
        QPointer<OverlayView> self(this);
        bridge->callCommand(u"overlay_status"_s).then([self](Reply reply) {
            if (self && reply.ok)
                self->applyStatus(reply.value);
        });
        bridge->listen(
            u"vell:lines"_s, this, [this](const Json &payload) { setMirror(LinesMirror::fromMessage(payload)); });
        bridge->listen(u"vell:settings"_s, this, [this](const Json &) { m_root->settings()->reload(); });
        np->followNowPlaying();
        bridge->emitTo(u"main"_s, u"vell:hello"_s, Json());
        if (m_window)
            QMetaObject::invokeMethod(this, &OverlayView::restorePosition, Qt::QueuedConnection);
    } else {
        // Preview mode: no main window to mirror, so the overlay finds its lyrics itself.
        auto client = std::make_shared<LrclibClient>(bridge, m_root->deployment());
        m_lyrics = std::make_unique<LyricsStore>(
            m_root->store(), main, [client](SongQuery q) { return client->findLyrics(std::move(q)); });
        connect(m_lyrics.get(), &LyricsStore::changed, this, [this] {
            QList<MirroredLine> lines;
            const auto &state = m_lyrics->state();
            if (state.timed && state.song == m_root->nowPlaying()->songKey())
                for (const TimedLine &line : *state.timed)
                    // The form the main window sends, so both paths draw alike.
                    if (auto read = MirroredLine::fromJson(line.toJson()))
                        lines.append(std::move(*read));
            if (lines == m_previewLines)
                return;
            m_previewLines = std::move(lines);
            Q_EMIT contentChanged();
            Q_EMIT shownChanged();
            Q_EMIT linesChanged();
        });
        connect(np, &NowPlayingStore::songChanged, this, [this, np] {
            if (np->state().track)
                m_lyrics->load(*np->state().track);
        });
        np->followNowPlaying();
        np->setDemo(true);
    }
    // Bindings were first evaluated before the stored look was read.
    Q_EMIT lookChanged();
    Q_EMIT contentChanged();
    Q_EMIT shownChanged();
}

void OverlayView::applyStatus(const Json &status)
{
    if (!status.is_object() || !status.contains("locked") || !status["locked"].is_boolean())
        return;
    const bool locked = status["locked"].get<bool>();
    m_toolbar.setLocked(locked);
    if (locked == m_locked)
        return;
    m_locked = locked;
    Q_EMIT statusChanged();
}

void OverlayView::setMirror(LinesMirror mirror)
{
    if (mirror == m_mirror)
        return;
    const bool linesMoved = mirror.song != m_mirror.song || mirror.lines != m_mirror.lines;
    const bool offsetMoved = mirror.offset != m_mirror.offset;
    m_mirror = std::move(mirror);
    Q_EMIT contentChanged();
    Q_EMIT shownChanged();
    if (linesMoved || offsetMoved)
        Q_EMIT linesChanged();
}

const QList<MirroredLine> *OverlayView::mirroredLines() const
{
    if (!m_root)
        return nullptr;
    if (preview())
        return m_previewLines.isEmpty() ? nullptr : &m_previewLines;
    // Lines of another song would sing against this song's clock; they wait for the next message.
    const QString song = m_root->nowPlaying()->songKey();
    if (!m_mirror.lines || m_mirror.lines->isEmpty() || song.isNull() || m_mirror.song != song)
        return nullptr;
    return &*m_mirror.lines;
}

QList<TimedLine> OverlayView::lines() const
{
    QList<TimedLine> out;
    if (const auto *list = mirroredLines())
        for (const MirroredLine &line : *list)
            out.append(line.timing);
    return out;
}

double OverlayView::lyricTime() const
{
    if (!m_root)
        return 0;
    double offset = m_mirror.offset;
    if (preview()) {
        const QString song = m_root->nowPlaying()->songKey();
        offset = song.isNull() ? 0 : m_root->settings()->offsetFor(song);
    }
    return m_root->nowPlaying()->position() + offset;
}

const MirroredLine *OverlayView::lineAt(int index) const
{
    const auto *list = mirroredLines();
    if (!list || index < 0 || index >= list->size())
        return nullptr;
    return &list->at(index);
}

void OverlayView::attachLine(LyricLine *line)
{
    m_line = line;
    if (m_current >= 0)
        m_driver.attachLine(m_current, line);
}

void OverlayView::feedDriver()
{
    if (!m_root)
        return;
    const auto &clock = m_root->nowPlaying()->state().clock;
    m_driver.setLines(lines());
    m_driver.setOffset(lyricTime() - m_root->nowPlaying()->position());
    m_driver.setPlaying(clock && clock->playing);
    m_driver.setActive(content() == u"lines" && (preview() || (m_window && m_window->isVisible())));
    m_driver.step();
}

Translator *OverlayView::tr() const
{
    return m_root ? m_root->settings()->tr() : nullptr;
}

int OverlayView::fontSize() const
{
    return m_settings ? m_settings->state().fontSize : OverlaySettings().fontSize;
}

int OverlayView::alpha() const
{
    return m_settings ? m_settings->state().alpha : OverlaySettings().alpha;
}

bool OverlayView::themeBacking() const
{
    return m_settings && m_settings->state().base == u"theme";
}

bool OverlayView::showTr() const
{
    return !m_settings || m_settings->state().showTr;
}

bool OverlayView::ruby() const
{
    return !m_root || m_root->settings()->ruby();
}

QColor OverlayView::backing() const
{
    QColor c = themeBacking() && m_root ? m_root->settings()->palette()->bg() : QColor(Qt::black);
    c.setAlphaF(std::clamp(alpha(), 0, 100) / 100.0);
    return c;
}

QColor OverlayView::textColor() const
{
    return themeBacking() && m_root ? m_root->settings()->palette()->text() : blackText;
}

QColor OverlayView::mutedColor() const
{
    return themeBacking() && m_root ? m_root->settings()->palette()->muted() : onBlack(0.72);
}

QColor OverlayView::unsungColor() const
{
    return themeBacking() && m_root ? m_root->settings()->palette()->unsung() : onBlack(0.55);
}

QColor OverlayView::sungColor() const
{
    if (!m_root)
        return blackText;
    const ThemePalette *p = m_root->settings()->palette();
    return themeBacking() ? p->sung() : p->sungOnBlack();
}

QColor OverlayView::accentColor() const
{
    return m_root ? m_root->settings()->palette()->accent() : QColor();
}

QColor OverlayView::shadowColor() const
{
    if (m_settings && !m_settings->state().outline)
        return Qt::transparent;
    if (!themeBacking() || !m_root)
        return QColor(0, 0, 0, qRound(0.7 * 255));
    return m_root->settings()->palette()->dark() ? QColor(0, 0, 0, qRound(0.6 * 255))
                                                 : QColor(255, 255, 255, qRound(0.8 * 255));
}

QString OverlayView::uiFamily() const
{
    return u"Geist Variable"_s;
}

QString OverlayView::japaneseFamily() const
{
    return lyricFamilyFor(u"ja"_s);
}

QString OverlayView::lockTooltip() const
{
    const Translator *t = tr();
    if (!t)
        return {};
    return t->t(Bridge::onMac() ? u"overlay.lockMac"_s : u"overlay.lockWin"_s, { { u"keys"_s, lockShortcutText() } });
}

QString OverlayView::backingTooltip() const
{
    const Translator *t = tr();
    if (!t)
        return {};
    return t->t(themeBacking() ? u"overlay.blackBacking"_s : u"overlay.themeBacking"_s);
}

QString OverlayView::content() const
{
    if (!m_root || !m_root->nowPlaying()->state().track)
        return u"idle"_s;
    return mirroredLines() ? u"lines"_s : u"track"_s;
}

QString OverlayView::noteTitle() const
{
    if (!m_root)
        return {};
    const auto &track = m_root->nowPlaying()->state().track;
    if (!track)
        return {};
    return track->title;
}

QString OverlayView::noteArtist() const
{
    if (!m_root)
        return {};
    const auto &track = m_root->nowPlaying()->state().track;
    return track ? track->artist : QString();
}

QString OverlayView::songLang() const
{
    if (preview())
        return m_lyrics ? m_lyrics->state().lang : u"ja"_s;
    return m_mirror.lang;
}

QString OverlayView::lyricFamily() const
{
    return lyricFamilyFor(songLang());
}

QVariantList OverlayView::segments() const
{
    const MirroredLine *line = lineAt(shownIndex());
    return line ? line->view.value(u"segs"_s).toList() : QVariantList();
}

QVariantList OverlayView::spans() const
{
    const MirroredLine *line = lineAt(shownIndex());
    return line ? line->view.value(u"spans"_s).toList() : QVariantList();
}

QString OverlayView::translation() const
{
    const MirroredLine *line = lineAt(shownIndex());
    return line && showTr() ? line->tr : QString();
}

QString OverlayView::nextText() const
{
    if (m_settings && !m_settings->state().showNext)
        return {};
    const MirroredLine *line = lineAt(shownIndex() + 1);
    return line ? line->timing.text : QString();
}

void OverlayView::lock()
{
    if (!m_root || !m_root->inShell())
        return;
    Json args = Json::object();
    args["locked"] = true;
    m_root->bridge()->callCommand(u"overlay_set_locked"_s, std::move(args));
}

void OverlayView::smaller()
{
    m_settings->smaller();
}

void OverlayView::bigger()
{
    m_settings->bigger();
}

void OverlayView::fainter()
{
    m_settings->fainter();
}

void OverlayView::darker()
{
    m_settings->darker();
}

void OverlayView::toggleBase()
{
    m_settings->toggleBase();
}

void OverlayView::toggleTranslation()
{
    m_settings->toggleTranslation();
}

void OverlayView::openMain()
{
    if (m_root && m_root->inShell())
        m_root->bridge()->callCommand(u"main_show"_s);
}

void OverlayView::close()
{
    if (!m_root || !m_root->inShell())
        return;
    Json args = Json::object();
    args["visible"] = false;
    m_root->bridge()->callCommand(u"overlay_set_visible"_s, std::move(args));
}

void OverlayView::pointerMoved(QPointF at)
{
    if (m_pointer == at)
        return;
    m_pointer = at;
    m_toolbar.pointerMoved();
}

void OverlayView::pointerLeft()
{
    m_pointer.reset();
    m_toolbar.pointerLeft();
}

void OverlayView::toolbarEntered()
{
    m_toolbar.enterToolbar();
}

void OverlayView::toolbarLeft()
{
    m_toolbar.leaveToolbar();
}

void OverlayView::dragStart(QPointF global)
{
    m_manualDrag = false;
    m_moving = false;
    m_pressAt.reset();
    if (!m_window || m_locked || preview())
        return;
    // The move starts only once the pointer has really moved: a window manager handed a move on
    // a mere click keeps the window on the pointer after the button is up.
    m_pressAt = global;
    m_dragGrab = global - QPointF(m_window->position());
}

void OverlayView::dragMove(QPointF global)
{
    if (!m_pressAt || !m_window)
        return;
    if (!m_moving) {
        if ((global - *m_pressAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return;
        m_moving = true;
        // The window manager moves the window where there is one; otherwise the pointer does.
        m_manualDrag = !m_window->startSystemMove();
    }
    if (!m_manualDrag)
        return;
    const QPointF corner = global - m_dragGrab;
    m_window->setPosition(QPoint(int(std::lround(corner.x())), int(std::lround(corner.y()))));
}

void OverlayView::dragEnd()
{
    m_pressAt.reset();
    m_moving = false;
    m_manualDrag = false;
}

void OverlayView::fitHeight(qreal height)
{
    if (!(height > 0))
        return;
    m_contentHeight = std::ceil(height);
    applyHeight();
}

void OverlayView::applyHeight()
{
    if (!m_window || preview() || m_contentHeight <= 0)
        return;
    if (m_appliedHeight >= 0 && std::abs(m_contentHeight - m_appliedHeight) <= 1)
        return;
    m_appliedHeight = m_contentHeight;
    m_window->resize(m_window->width(), int(m_contentHeight));
}

void OverlayView::restorePosition()
{
    if (!m_window || m_positionRestored || !m_root)
        return;
    m_positionRestored = true;
    const QList<overlaypos::Screen> screens = overlaypos::screens();
    const std::optional<QString> text = m_root->store()->get(QString::fromLatin1(overlaypos::storageKey));
    if (const auto stored = text ? overlaypos::parse(*text) : std::nullopt) {
        const QPoint logical = overlaypos::toLogical(*stored, screens);
        const QPoint placed = overlaypos::onScreen(logical, m_window->size(), screens);
        m_window->setPosition(placed);
        // A position brought back on screen is kept in its new place.
        if (placed != logical)
            savePosition();
    }
    auto moved = [this] { m_saveTimer.start(); };
    connect(m_window, &QWindow::xChanged, this, moved);
    connect(m_window, &QWindow::yChanged, this, moved);
}

void OverlayView::savePosition()
{
    m_saveTimer.stop();
    if (!m_window || !m_root)
        return;
    const QPoint physical = overlaypos::toPhysical(m_window->position(), overlaypos::screens());
    m_root->store()->set(QString::fromLatin1(overlaypos::storageKey), overlaypos::format(physical));
}

} // namespace vell
