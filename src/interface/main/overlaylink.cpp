// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/overlaylink.h"

#include "interface/bridge/bridge.h"
#include "interface/learn/store/displaylines.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/settings/settingsstore.h"

namespace vell {

using namespace Qt::StringLiterals;

OverlayLink::OverlayLink(
    Bridge *bridge, SettingsStore *settings, NowPlayingStore *nowPlaying, LyricsStore *lyrics, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_settings(settings)
    , m_nowPlaying(nowPlaying)
    , m_lyrics(lyrics)
{
    if (!m_bridge || !m_bridge->inShell())
        return;
    // The store has written its entry by the time it tells us; the overlay reloads from it.
    connect(settings, &SettingsStore::changed, this, [this] {
        if (m_bridge)
            m_bridge->emitTo(u"overlay"_s, u"vell:settings"_s, Json());
    });
    connect(settings, &SettingsStore::changed, this, [this] { send(false); });
    connect(nowPlaying, &NowPlayingStore::changed, this, [this] { send(false); });
    connect(lyrics, &LyricsStore::changed, this, [this] {
        ++m_linesVersion;
        send(false);
    });
    m_bridge->listen(u"vell:hello"_s, this, [this](const Json &) { send(true); });
    // Settings changed before the link was made (the language on the sign-in screen) are read too.
    m_bridge->emitTo(u"overlay"_s, u"vell:settings"_s, Json());
    send(true);
}

bool OverlayLink::refreshLines()
{
    const QString song = m_nowPlaying->songKey();
    const auto &state = m_lyrics->state();
    const bool ready = !song.isNull() && state.song == song && state.status == u"ready" && state.timed;
    const LinesSource source { ready ? song : QString(), m_linesVersion };
    if (m_linesSource == source)
        return false;
    m_linesSource = source;
    Json lines;
    if (ready) {
        lines = Json::array();
        for (const TimedLine &line : m_displayed ? m_displayed() : *state.timed)
            lines.push_back(displayLineJson(line));
        ++m_linesBuilt;
    }
    if (lines == m_lines)
        return false;
    m_lines = std::move(lines);
    return true;
}

Json OverlayLink::lyricsView()
{
    refreshLines();
    const QString song = m_nowPlaying->songKey();
    Json view = Json::object();
    view["song"] = song.isNull() ? Json() : Json(toStd(song));
    view["lines"] = m_lines;
    view["lang"] = toStd(m_lyrics->state().lang);
    view["offset"] = song.isNull() ? 0.0 : m_settings->offsetFor(song);
    return view;
}

void OverlayLink::setDisplayedLines(std::function<QList<TimedLine>()> lines)
{
    m_displayed = std::move(lines);
    resend();
}

void OverlayLink::resend()
{
    ++m_linesVersion;
    if (m_bridge && m_bridge->inShell())
        send(false);
}

void OverlayLink::send(bool always)
{
    if (refreshLines())
        m_linesUnsent = true;
    const QString song = m_nowPlaying->songKey();
    Json head = Json::object();
    head["song"] = song.isNull() ? Json() : Json(toStd(song));
    head["lang"] = toStd(m_lyrics->state().lang);
    head["offset"] = song.isNull() ? 0.0 : m_settings->offsetFor(song);
    if (!always && !m_linesUnsent && head == m_sentHead)
        return;
    Json view = Json::object();
    view["song"] = head["song"];
    view["lines"] = m_lines;
    view["lang"] = head["lang"];
    view["offset"] = head["offset"];
    m_bridge->emitTo(u"overlay"_s, u"vell:lines"_s, view);
    m_sentHead = std::move(head);
    m_linesUnsent = false;
}

} // namespace vell
