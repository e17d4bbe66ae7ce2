// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vell::stage {

// The screens of the lyrics stage, in the order they are tried.
enum class Screen { Empty, Access, Idle, Unsupported, Preview, Loading, Error, Synced, Plain, Instrumental, NotFound };

struct Inputs {
    bool probing = true;
    bool hasTrack = false;
    QStringList denied; // player ids that refused access
    bool supported = true;
    bool inShell = true;
    bool lyricsForThisSong = false; // the lyrics store's song key is the track's
    QString lyricsStatus; // "idle", "loading", "ready", "error"
    QString resultKind; // LyricsDoc kind when ready
    int timedLines = 0;
};

Screen choose(const Inputs &in);
QString screenName(Screen screen);

// Display names of the players that refused access: "Music" for "music", "Spotify" otherwise.
QStringList deniedPlayerNames(const QStringList &ids);

// Where a click on a line seeks: max(0, start - offset - 0.3).
double seekTargetForLine(double lineStart, double offset);

// The vertical shift that puts the middle of the shown line at 42 % of the stage height.
int columnShift(double stageHeight, double lineTop, double lineHeight);

} // namespace vell::stage

namespace vell::keys {

enum class Action { None, ClosePanel, PlayPause, SeekBack, SeekForward, OffsetDown, OffsetUp };

// What a key press in the main window does. Nothing while editing text or with Ctrl/Alt/Meta held.
Action forKey(int key, Qt::KeyboardModifiers modifiers, bool focusInEditableText);

// Arrow seeking: ±5 s kept within 0 and duration − 0.5; nullopt without a track or duration.
std::optional<double> arrowSeek(double position, double duration, bool hasTrack, int direction);

} // namespace vell::keys
