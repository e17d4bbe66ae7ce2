// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "interface/lyrics/timedline.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace vell {

class Bridge;
class LyricsStore;
class NowPlayingStore;
class SettingsStore;

// The main window's side of the link to the overlay: "vell:lines" whenever the song, its lines,
// its language or its offset change and in answer to every "vell:hello", and "vell:settings"
// after every change of the settings. Lives while the main frame is shown.
class OverlayLink : public QObject
{
    Q_OBJECT
public:
    OverlayLink(Bridge *bridge, SettingsStore *settings, NowPlayingStore *nowPlaying, LyricsStore *lyrics,
        QObject *parent = nullptr);

    // The lyrics view as the overlay receives it: {song, lines, lang, offset}.
    Json lyricsView() const;

    // The lines as the main window shows them (analysed or not); without it, the song's timed lines.
    void setDisplayedLines(std::function<QList<TimedLine>()> lines);
    // Sends the view again if it changed (the displayed lines did).
    void resend();

private:
    void send(bool always);

    QPointer<Bridge> m_bridge;
    SettingsStore *m_settings;
    NowPlayingStore *m_nowPlaying;
    LyricsStore *m_lyrics;
    Json m_sent;
    std::function<QList<TimedLine>()> m_displayed;
};

} // namespace vell
