// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "interface/lyrics/timedline.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace vell {

class Bridge;
class LyricsStore;
class NowPlayingStore;
class SettingsStore;

// The main window's side of the link to the overlay: "vell:lines" whenever the song, its lines,
// its language or its offset change and in answer to every "vell:hello", and "vell:settings"
// after every change of the settings. Lives while the main frame is shown. The lines are described
// again only when they may have changed (a new song, new lyrics, resend()), never for a
// now-playing report of the same song.
class OverlayLink : public QObject
{
    Q_OBJECT
public:
    OverlayLink(Bridge *bridge, SettingsStore *settings, NowPlayingStore *nowPlaying, LyricsStore *lyrics,
        QObject *parent = nullptr);

    // The lyrics view as the overlay receives it: {song, lines, lang, offset}.
    Json lyricsView();
    // How many times the lines were described (each a pass over every line).
    int linesBuilt() const { return m_linesBuilt; }

    // The lines as the main window shows them (analysed or not); without it, the song's timed lines.
    void setDisplayedLines(std::function<QList<TimedLine>()> lines);
    // Sends the view again if it changed (the displayed lines did).
    void resend();

private:
    void send(bool always);
    // The lines as last described, described again when what they come from has moved on; true
    // when they differ from those described before.
    bool refreshLines();

    QPointer<Bridge> m_bridge;
    SettingsStore *m_settings;
    NowPlayingStore *m_nowPlaying;
    LyricsStore *m_lyrics;
    std::function<QList<TimedLine>()> m_displayed;
    // What the described lines come from: the song whose ready lyrics they are (null: none) and
    // the count of changes of those lines at the time.
    struct LinesSource {
        QString song;
        quint64 version = 0;
        bool operator==(const LinesSource &) const = default;
    };
    quint64 m_linesVersion = 0;
    std::optional<LinesSource> m_linesSource;
    Json m_lines; // null: no lines
    bool m_linesUnsent = true;
    Json m_sentHead; // song, lang and offset as last sent
    int m_linesBuilt = 0;
};

} // namespace vell
