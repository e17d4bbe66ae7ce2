// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/mainview.h"

#include "interface/account/profilestore.h"
#include "interface/account/sessionstore.h"
#include "interface/bridge/bridge.h"
#include "interface/i18n/translator.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyrics/lrclib.h"
#include "interface/main/format.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/settings/themepalette.h"

#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>

#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

// The lyric typeface by song language; the first installed family wins, the rest is fallback.
QString lyricFamilyFor(const QString &lang)
{
    if (lang == u"ja")
        return u"Zen Kaku Gothic New"_s;
    if (lang == u"zh-Hant")
        return u"Noto Sans CJK TC"_s;
    if (lang == u"zh-Hans")
        return u"Noto Sans CJK SC"_s;
    if (lang == u"ko")
        return u"Noto Sans CJK KR"_s;
    if (lang == u"th")
        return u"Noto Sans Thai"_s;
    if (lang == u"vi" || lang == u"ru")
        return QGuiApplication::font().family();
    return u"Geist Variable"_s;
}

QVariantMap button(const QString &action, const QString &label, bool primary, const QString &glyph = {})
{
    return { { u"action"_s, action }, { u"label"_s, label }, { u"primary"_s, primary }, { u"glyph"_s, glyph } };
}

} // namespace

MainView::MainView(QObject *parent)
    : QObject(parent)
{ }

MainView::~MainView()
{
    if (m_root && m_root->nowPlaying())
        m_root->nowPlaying()->stopFollowing();
}

void MainView::setRoot(Interface *root)
{
    if (root == m_root)
        return;
    m_root = root;
    Q_EMIT rootChanged();
    Q_EMIT sessionChanged(); // the session may have been decided before this view
}

void MainView::componentComplete()
{
    if (m_root)
        wire();
}

void MainView::wire()
{
    SettingsStore *settings = m_root->settings();
    NowPlayingStore *nowPlaying = m_root->nowPlaying();
    Bridge *bridge = m_root->bridge();
    const Deployment deployment = m_root->deployment();

    auto client = std::make_shared<LrclibClient>(bridge, deployment);
    m_lyrics = std::make_unique<LyricsStore>(
        m_root->store(), settings, [client](SongQuery q) { return client->findLyrics(std::move(q)); });

    connect(settings, &SettingsStore::uiLangChanged, this, [this] {
        Q_EMIT trChanged();
        Q_EMIT screenChanged();
        sendTrayLabels();
    });
    connect(settings, &SettingsStore::changed, this, [this](const Settings &now, const Settings &before) {
        Q_EMIT lookChanged();
        if (now.offsets != before.offsets) {
            Q_EMIT offsetChanged();
            tick();
        }
    });
    connect(nowPlaying, &NowPlayingStore::changed, this, [this] {
        Q_EMIT trackChanged();
        updateScreen();
        tick();
    });
    connect(nowPlaying, &NowPlayingStore::songChanged, this, [this, nowPlaying] {
        Q_EMIT offsetChanged();
        if (m_frameShown && nowPlaying->state().track)
            m_lyrics->load(*nowPlaying->state().track);
    });
    connect(m_lyrics.get(), &LyricsStore::changed, this, [this] {
        updateScreen();
        updateLines();
        Q_EMIT lyricsChanged();
        tick();
    });
    connect(m_root->session(), &SessionStore::changed, this, &MainView::sessionChanged);
    sendTrayLabels();
    updateScreen();
}

void MainView::frameShown(bool shown)
{
    if (!m_root || shown == m_frameShown)
        return;
    m_frameShown = shown;
    NowPlayingStore *nowPlaying = m_root->nowPlaying();
    if (shown) {
        nowPlaying->followNowPlaying();
        followOverlay();
        m_root->profile()->load();
        if (nowPlaying->state().track)
            m_lyrics->load(*nowPlaying->state().track);
    } else {
        nowPlaying->stopFollowing();
        QObject::disconnect(m_overlaySubscription);
    }
}

void MainView::followOverlay()
{
    Bridge *bridge = m_root->bridge();
    if (!bridge->inShell())
        return;
    auto apply = [this](const Json &status) {
        if (!status.is_object() || !status.contains("visible") || !status["visible"].is_boolean())
            return;
        const bool visible = status["visible"].get<bool>();
        if (visible != m_overlayVisible) {
            m_overlayVisible = visible;
            Q_EMIT overlayChanged();
        }
    };
    m_overlaySubscription = bridge->listen(u"vell:overlay"_s, this, apply);
    QPointer<MainView> self(this);
    bridge->callCommand(u"overlay_status"_s).then([self, apply](Reply reply) {
        if (self && reply.ok)
            apply(reply.value);
    });
}

void MainView::sendTrayLabels()
{
    Bridge *bridge = m_root->bridge();
    if (!bridge->inShell())
        return;
    const Translator *t = tr();
    Json labels = Json::object();
    labels["show"] = toStd(t->t(u"tray.show"_s));
    labels["overlay"] = toStd(t->t(u"tray.overlay"_s));
    // Without values, so the backend fills in {keys}.
    labels["lock"] = toStd(t->t(u"tray.lock"_s));
    labels["quit"] = toStd(t->t(u"tray.quit"_s));
    labels["overlayTitle"] = toStd(t->t(u"overlay.windowTitle"_s));
    Json args = Json::object();
    args["labels"] = std::move(labels);
    bridge->callCommand(u"tray_set_labels"_s, std::move(args));
}

bool MainView::inShell() const
{
    return m_root && m_root->inShell();
}

bool MainView::macShell() const
{
    return inShell() && Bridge::onMac();
}

bool MainView::opaque() const
{
    return inShell() && !Bridge::onMac();
}

ThemePalette *MainView::palette() const
{
    if (!m_root)
        return nullptr;
    return m_root->settings()->palette();
}

Translator *MainView::tr() const
{
    if (!m_root)
        return nullptr;
    return m_root->settings()->tr();
}

QColor MainView::frameColor() const
{
    if (!m_root)
        return {};
    QColor bg = palette()->bg();
    if (!opaque())
        bg.setAlphaF(std::clamp(m_root->settings()->alpha(), 0, 100) / 100.0);
    return bg;
}

QString MainView::uiFamily() const
{
    return u"Geist Variable"_s;
}

QString MainView::japaneseFamily() const
{
    return u"Zen Kaku Gothic New"_s;
}

QString MainView::lyricFamily() const
{
    return lyricFamilyFor(m_lyrics ? m_lyrics->state().lang : u"ja"_s);
}

int MainView::fontSize() const
{
    if (!m_root)
        return 34;
    return m_root->settings()->fontSize();
}

QString MainView::align() const
{
    if (!m_root)
        return {};
    return m_root->settings()->align();
}

QStringList MainView::rowOrder() const
{
    if (!m_root)
        return {};
    QStringList order;
    for (const LyricRow &row : m_root->settings()->state().rows)
        if (row.visible)
            order << row.id;
    return order;
}

QString MainView::sessionStatus() const
{
    return m_root ? m_root->session()->status() : u"booting"_s;
}

bool MainView::offline() const
{
    return m_root && m_root->session()->offline();
}

QString MainView::avatarLetter() const
{
    if (!m_root)
        return format::avatarLetter({}, {});
    return format::avatarLetter(m_root->session()->displayName(), m_root->session()->email());
}

QString MainView::avatarTooltip() const
{
    return m_root ? m_root->session()->email() : QString();
}

bool MainView::hasTrack() const
{
    return m_root && m_root->nowPlaying()->state().track.has_value();
}

QString MainView::sourceLabel() const
{
    if (!m_root)
        return {};
    const auto &track = m_root->nowPlaying()->state().track;
    if (!track)
        return tr()->t(u"top.nothingPlaying"_s);
    if (track->source == u"music")
        return u"Apple Music"_s;
    if (track->source == u"spotify")
        return u"Spotify"_s;
    return tr()->t(u"top.sourceDemo"_s);
}

QString MainView::title() const
{
    if (!m_root)
        return {};
    const auto &track = m_root->nowPlaying()->state().track;
    return track ? track->title : QString();
}

QString MainView::artist() const
{
    if (!m_root)
        return {};
    const auto &track = m_root->nowPlaying()->state().track;
    return track ? track->artist : QString();
}

bool MainView::showEndDemo() const
{
    return m_root && m_root->nowPlaying()->state().demo;
}

bool MainView::showSkip() const
{
    if (!m_root)
        return false;
    const auto &track = m_root->nowPlaying()->state().track;
    return track && track->source != u"demo";
}

bool MainView::playing() const
{
    if (!m_root)
        return false;
    const auto &clock = m_root->nowPlaying()->state().clock;
    return clock && clock->playing;
}

QString MainView::durationText() const
{
    if (!m_root)
        return {};
    const auto &track = m_root->nowPlaying()->state().track;
    return format::clock(track ? track->duration : 0);
}

QString MainView::currentSongKey() const
{
    return m_root ? m_root->nowPlaying()->songKey() : QString();
}

double MainView::offset() const
{
    const QString key = currentSongKey();
    return key.isNull() ? 0 : m_root->settings()->offsetFor(key);
}

QString MainView::offsetText() const
{
    return format::offset(offset());
}

bool MainView::lyricsAreForThisSong() const
{
    const QString key = currentSongKey();
    return m_lyrics && !key.isNull() && m_lyrics->state().song == key;
}

QString MainView::originText() const
{
    if (!m_root)
        return {};
    if (!lyricsAreForThisSong())
        return {};
    const auto &result = m_lyrics->state().result;
    if (!result || result->kind != LyricsDoc::Kind::Synced)
        return {};
    return tr()->t(u"origin."_s + result->origin);
}

bool MainView::showRemoveImport() const
{
    if (!lyricsAreForThisSong())
        return false;
    const auto &result = m_lyrics->state().result;
    return result && result->kind == LyricsDoc::Kind::Synced && result->origin == u"import";
}

void MainView::updateScreen()
{
    if (!m_root)
        return;
    const auto &np = m_root->nowPlaying()->state();
    stage::Inputs in;
    in.probing = np.probing;
    in.hasTrack = np.track.has_value();
    in.denied = np.denied;
    in.supported = np.supported;
    in.inShell = inShell();
    in.lyricsForThisSong = lyricsAreForThisSong();
    if (m_lyrics) {
        const auto &ls = m_lyrics->state();
        in.lyricsStatus = ls.status;
        in.resultKind = ls.result ? LyricsDoc::kindName(ls.result->kind) : QString();
        in.timedLines = ls.timed ? int(ls.timed->size()) : 0;
    }
    const stage::Screen next = stage::choose(in);
    if (next != m_screen) {
        m_screen = next;
        m_currentIndex = -2;
        Q_EMIT screenChanged();
    } else if (m_screen == stage::Screen::Access) {
        Q_EMIT screenChanged(); // the list of players may have changed
    }
}

QString MainView::messageGlyph() const
{
    switch (m_screen) {
    case stage::Screen::Access:
        return u"shield-check"_s;
    case stage::Screen::Error:
        return u"refresh"_s;
    case stage::Screen::Instrumental:
        return u"waveform"_s;
    default:
        return u"music"_s;
    }
}

// The catalog key stem of a message screen: "stage.<stem>Title" and "stage.<stem>Body".
static QString messageStem(stage::Screen screen)
{
    switch (screen) {
    case stage::Screen::Access:
        return u"denied"_s;
    case stage::Screen::Idle:
        return u"idle"_s;
    case stage::Screen::Unsupported:
        return u"unsupported"_s;
    case stage::Screen::Preview:
        return u"preview"_s;
    case stage::Screen::Error:
        return u"error"_s;
    case stage::Screen::Instrumental:
        return u"instrumental"_s;
    case stage::Screen::NotFound:
        return u"notFound"_s;
    default:
        return {};
    }
}

QString MainView::messageText(const QString &part) const
{
    const QString stem = messageStem(m_screen);
    if (!m_root || stem.isEmpty())
        return {};
    const Translator *t = tr();
    QVariantMap values;
    if (m_screen == stage::Screen::Access)
        values.insert(u"players"_s, t->formatList(stage::deniedPlayerNames(m_root->nowPlaying()->state().denied)));
    return t->t(u"stage."_s + stem + part, values);
}

QString MainView::messageTitle() const
{
    return messageText(u"Title"_s);
}

QString MainView::messageBody() const
{
    return messageText(u"Body"_s);
}

QVariantList MainView::messageButtons() const
{
    if (!m_root)
        return {};
    const Translator *t = tr();
    switch (m_screen) {
    case stage::Screen::Access:
        return { button(u"openSettings"_s, t->t(u"stage.openSettings"_s), true),
            button(u"tryDemo"_s, t->t(u"stage.tryDemo"_s), false) };
    case stage::Screen::Idle:
    case stage::Screen::Unsupported:
    case stage::Screen::Preview:
        return { button(u"tryDemo"_s, t->t(u"stage.tryDemo"_s), false) };
    case stage::Screen::Error:
        return { button(u"retry"_s, t->t(u"stage.retry"_s), true) };
    case stage::Screen::NotFound:
        return { button(u"import"_s, t->t(u"import.button"_s), true, u"file-up"_s),
            button(u"retry"_s, t->t(u"stage.searchAgain"_s), false) };
    default:
        return {};
    }
}

QString MainView::plainText() const
{
    if (!lyricsAreForThisSong() || !m_lyrics->state().plain)
        return {};
    return m_lyrics->state().plain->join(u'\n');
}

void MainView::updateLines()
{
    QVariantList lines;
    if (lyricsAreForThisSong() && m_lyrics->state().timed) {
        for (const TimedLine &line : *m_lyrics->state().timed) {
            QVariantList segs;
            for (const TimedSeg &seg : line.segs)
                segs << QVariantMap { { u"text"_s, seg.text }, { u"a"_s, seg.a }, { u"b"_s, seg.b } };
            lines << QVariantMap { { u"start"_s, line.start }, { u"end"_s, line.end }, { u"text"_s, line.text },
                { u"segs"_s, segs } };
        }
    }
    if (lines == m_lines)
        return;
    m_lines = lines;
    m_lineItems.clear();
    m_currentIndex = -2;
    Q_EMIT linesChanged();
    tick();
}

double MainView::lyricTime() const
{
    if (!m_root)
        return 0;
    return m_root->nowPlaying()->position() + offset();
}

void MainView::registerLine(int index, QObject *line)
{
    if (index < 0)
        return;
    if (m_lineItems.size() <= index)
        m_lineItems.resize(index + 1);
    auto *item = qobject_cast<QQuickItem *>(line);
    m_lineItems[index] = item;
    if (index == m_currentIndex && item)
        item->setProperty("time", lyricTime());
}

void MainView::tick()
{
    if (!m_root)
        return;
    const NowPlayingStore *np = m_root->nowPlaying();
    const double position = np->position();
    const double t = position + offset();

    if (m_screen == stage::Screen::Synced && m_lyrics && m_lyrics->state().timed) {
        const int current = int(currentLineIndex(*m_lyrics->state().timed, t));
        if (current != m_currentIndex) {
            m_currentIndex = current;
            Q_EMIT currentIndexChanged();
        }
        if (current >= 0 && current < m_lineItems.size() && m_lineItems[current])
            m_lineItems[current]->setProperty("time", t);
    }

    const auto &track = np->state().track;
    const double clamped = track ? std::max(0.0, position) : 0.0;
    const auto second = qint64(std::floor(clamped));
    if (second != m_elapsedSecond || m_elapsedText.isEmpty()) {
        m_elapsedSecond = second;
        m_elapsedText = format::clock(clamped);
        Q_EMIT elapsedChanged();
    }
    // A thousandth is under a pixel of any bar this window can draw; finer steps would only
    // redraw the bar at every frame.
    const double progress
        = track && track->duration > 0 ? std::round(std::min(1.0, clamped / track->duration) * 1000) / 1000 : 0.0;
    if (progress != m_progress) {
        m_progress = progress;
        Q_EMIT progressChanged();
    }
}

void MainView::clickLine(int index)
{
    if (!m_lyrics || !m_lyrics->state().timed || index < 0 || index >= m_lyrics->state().timed->size())
        return;
    m_root->nowPlaying()->seek(stage::seekTargetForLine(m_lyrics->state().timed->at(index).start, offset()));
}

void MainView::act(const QString &action)
{
    NowPlayingStore *np = m_root->nowPlaying();
    if (action == u"tryDemo")
        np->setDemo(true);
    else if (action == u"openSettings")
        m_root->bridge()->openExternal(QUrl(Bridge::automationSettingsUrl()));
    else if (action == u"retry" && np->state().track)
        m_lyrics->retry(*np->state().track);
    else if (action == u"import")
        chooseImport();
}

void MainView::setDemo(bool on)
{
    m_root->nowPlaying()->setDemo(on);
}

void MainView::toggleOverlay()
{
    if (!inShell())
        return;
    Json args = Json::object();
    args["visible"] = !m_overlayVisible;
    m_root->bridge()->callCommand(u"overlay_set_visible"_s, std::move(args));
}

void MainView::togglePanel(const QString &name)
{
    const QString next = m_panel == name ? QString() : name;
    if (next == m_panel)
        return;
    m_panel = next;
    Q_EMIT panelChanged();
}

void MainView::closePanel()
{
    if (m_panel.isEmpty())
        return;
    m_panel.clear();
    Q_EMIT panelChanged();
}

void MainView::skip(const QString &direction)
{
    m_root->nowPlaying()->skip(direction);
}

void MainView::playPause()
{
    m_root->nowPlaying()->playPause();
}

void MainView::seekFraction(double fraction)
{
    const auto &track = m_root->nowPlaying()->state().track;
    if (!track || !(track->duration > 0))
        return;
    m_root->nowPlaying()->seek(std::clamp(fraction, 0.0, 1.0) * track->duration);
}

void MainView::stepOffset(int direction)
{
    const QString key = currentSongKey();
    if (key.isNull())
        return;
    m_root->settings()->setOffset(key, offset() + (direction < 0 ? -0.25 : 0.25));
}

void MainView::resetOffset()
{
    const QString key = currentSongKey();
    if (!key.isNull())
        m_root->settings()->setOffset(key, 0);
}

void MainView::removeImport()
{
    const auto &track = m_root->nowPlaying()->state().track;
    if (track)
        m_lyrics->clearImport(*track);
}

void MainView::chooseImport()
{
    if (hasTrack())
        Q_EMIT importRequested();
}

void MainView::importFile(const QUrl &file)
{
    QFile f(file.toLocalFile());
    if (!hasTrack() || !f.open(QIODevice::ReadOnly))
        return;
    importText(f.readAll());
}

void MainView::importText(const QByteArray &bytes)
{
    const auto &track = m_root->nowPlaying()->state().track;
    if (!track)
        return;
    const QString text = QString::fromUtf8(bytes);
    if (!looksLikeLrc(text)) {
        m_notices.show(tr()->t(u"import.notLrc"_s), u"error"_s);
        return;
    }
    m_lyrics->importLrc(*track, text);
    m_notices.show(tr()->t(u"import.done"_s), u"success"_s);
}

bool MainView::key(int key, int modifiers, bool editingText)
{
    using keys::Action;
    const Action action = keys::forKey(key, Qt::KeyboardModifiers(modifiers), editingText);
    NowPlayingStore *np = m_root->nowPlaying();
    switch (action) {
    case Action::None:
        return false;
    case Action::ClosePanel:
        closePanel();
        return true;
    case Action::PlayPause:
        np->playPause();
        return true;
    case Action::SeekBack:
    case Action::SeekForward: {
        const auto &track = np->state().track;
        const auto target = keys::arrowSeek(
            np->position(), track ? track->duration : 0, track.has_value(), action == Action::SeekBack ? -1 : 1);
        if (target)
            np->seek(*target);
        return true;
    }
    case Action::OffsetDown:
        stepOffset(-1);
        return true;
    case Action::OffsetUp:
        stepOffset(1);
        return true;
    }
    return false;
}

} // namespace vell
