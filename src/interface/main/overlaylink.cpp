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
    connect(lyrics, &LyricsStore::changed, this, [this] { send(false); });
    m_bridge->listen(u"vell:hello"_s, this, [this](const Json &) { send(true); });
    // Settings changed before the link was made (the language on the sign-in screen) are read too.
    m_bridge->emitTo(u"overlay"_s, u"vell:settings"_s, Json());
    send(true);
}

Json OverlayLink::lyricsView() const
{
    const QString song = m_nowPlaying->songKey();
    const auto &state = m_lyrics->state();
    Json view = Json::object();
    view["song"] = song.isNull() ? Json() : Json(toStd(song));
    if (!song.isNull() && state.song == song && state.status == u"ready" && state.timed) {
        Json lines = Json::array();
        for (const TimedLine &line : m_displayed ? m_displayed() : *state.timed)
            lines.push_back(displayLineJson(line));
        view["lines"] = std::move(lines);
    } else {
        view["lines"] = Json();
    }
    view["lang"] = toStd(state.lang);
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
    if (m_bridge && m_bridge->inShell())
        send(false);
}

void OverlayLink::send(bool always)
{
    Json view = lyricsView();
    if (!always && view == m_sent)
        return;
    m_bridge->emitTo(u"overlay"_s, u"vell:lines"_s, view);
    m_sent = std::move(view);
}

} // namespace vell
